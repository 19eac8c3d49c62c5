// SPDX-License-Identifier: GPL-3.0-or-later
#include "photo/ConvertPhoto.h"

#include "photo/JpegEncoder.h"
#include "photo/Orientation.h"
#include "photo/PhotoDecoder.h"
#include "photo/PhotoFormat.h"
#include "photo/PhotoMetadata.h"
#include "transcode/Messages.h"
#include "transcode/Preview.h"
#include "transcode/UnwarpStep.h"
#include "unwarp/OutputLayout.h"

namespace vistorb {
namespace {

std::string WritePicture(const cv::Mat& canvas, const std::string& finalPath,
                         const PhotoChoice& choice, const std::string& outPath) {
  if (PhotoFormatOfName(finalPath).value_or(PhotoFormat::Jpeg) == PhotoFormat::Png) {
    return WritePng(canvas, outPath);
  }
  return WriteJpeg(canvas, choice.jpegQuality, outPath);
}

TranscodeEnd Failed(const ConversionContext& context) {
  return {TranscodeResult::Failed, 0, context.firstReport()};
}

}  // namespace

UnwrappedPhoto UnwrapPhoto(const std::string& inPath, ConversionContext& context,
                           const ConversionSettings& settings, const UnwarpChoice& choice) {
  UnwrappedPhoto photo;
  const DecodedPhoto decoded = DecodePhoto(inPath);
  if (!decoded.reason.empty()) {
    context.Report(messages::kPhotoUnreadable + decoded.reason);
    return photo;
  }
  photo.picture = Upright(decoded.picture, ReadOrientation(inPath));
  context.events().InputAttributesKnown({photo.picture.cols, photo.picture.rows});
  UnwarpStep unwarp;
  if (!unwarp.MakeEngine(photo.picture, settings, choice) || !unwarp.FoundLens()) {
    context.Report(messages::kNoLensInPhoto);
    return photo;
  }
  unwarp.MakeCanvas();
  const cv::Mat* canvas = unwarp.Unwarp(photo.picture);
  if (canvas == nullptr) {
    context.Report(messages::kNoLensInPhoto);
    return photo;
  }
  photo.lensSquare = unwarp.engine().lensSquare();
  photo.canvas = canvas->clone();
  photo.placement = unwarp.placement();
  context.events().OutputAttributesKnown(
      {photo.canvas.cols, photo.canvas.rows, settings.outputPath});
  return photo;
}

TranscodeEnd ConvertPhoto(const std::string& inPath, const std::string& outPath,
                          ConversionEvents& events, const SharedSettings& settings,
                          const TranscodeOptions& options, std::stop_token stop) {
  ConversionContext context(events, std::move(stop));
  context.progress().Begin();
  context.progress().Expect(1);
  const ConversionSettings now = settings.Get();
  const UnwrappedPhoto photo = UnwrapPhoto(inPath, context, now, options.unwarp);
  if (context.Stopped()) return {TranscodeResult::Cancelled, 0, {}};
  if (photo.canvas.empty()) return Failed(context);

  if (const std::string error = WritePicture(photo.canvas, now.outputPath, options.photo, outPath);
      !error.empty()) {
    context.Report(messages::kPhotoNotWritten + error);
    return Failed(context);
  }
  const PanoramaFacts panorama{photo.canvas.cols, photo.canvas.rows, HorizonRow(photo.placement),
                               now.compressWidth};
  const MetadataWritten metadata = WritePhotoMetadata(inPath, outPath, panorama);
  if (!metadata.note.empty()) context.Note(ConversionEvents::NoteLevel::Note, metadata.note);
  if (!metadata.error.empty()) {
    context.Report(messages::kPhotoNotWritten + metadata.error);
    return Failed(context);
  }
  context.progress().CountFrame();
  if (context.Stopped()) return {TranscodeResult::Cancelled, 0, {}};
  return {TranscodeResult::Succeeded, 0, {}};
}

}  // namespace vistorb
