// SPDX-License-Identifier: GPL-3.0-or-later
#include "photo/ConvertPhoto.h"

#include <vector>

#include "common/Messages.h"
#include "conversion/OpeningSteps.h"
#include "conversion/Preview.h"
#include "input/PhotoHeader.h"
#include "photo/JpegEncoder.h"
#include "photo/Orientation.h"
#include "photo/PhotoDecoder.h"
#include "photo/PhotoFile.h"
#include "photo/PhotoMetadata.h"
#include "photo/PhotoPlan.h"
#include "picture/UnwarpStep.h"
#include "plan/EncoderMemoryPlan.h"
#include "plan/PlanMessages.h"
#include "unwarp/OutputLayout.h"

namespace vistorb {
namespace {

std::string Encode(const cv::Mat& canvas, PhotoFormat format, const PhotoChoice& choice,
                   std::vector<unsigned char>& bytes) {
  return format == PhotoFormat::Png ? EncodePng(canvas, bytes)
                                    : EncodeJpeg(canvas, choice.jpegQuality, bytes);
}

// The photo's plan from its header, before anything is decoded; false when it is
// refused (told with its facts). A header that states no size leaves the photo to
// the decoder, which says what is wrong with it.
bool PlanFromTheHeader(const PhotoInput& input, const ConversionSettings& settings,
                       const TranscodeOptions& options, PhotoFormat format,
                       ConversionContext& context, std::string& reason) {
  InputFileStream bytes(input.file);
  const PhotoHeader header = ReadPhotoHeader(bytes);
  if (!header.Known()) return true;
  const PhotoPlan plan = PlanPhoto({.pictureWidth = header.width,
                                    .pictureHeight = header.height,
                                    .decodedBytesPerPixel = header.decodedBytesPerPixel,
                                    .turned = input.metadata.orientation() != 1,
                                    .fileBytes = static_cast<std::int64_t>(input.file.size()),
                                    .output = format,
                                    .projectionMode = settings.projectionMode,
                                    .compressWidth = settings.compressWidth,
                                    .unwarp = options.unwarp,
                                    .machine = options.encoder.machine});
  context.Note(ConversionEvents::NoteLevel::Detail,
               "photo plan: at most a " + std::to_string(plan.canvasWidth) + " x " +
                   std::to_string(plan.canvasHeight) + " canvas, about " +
                   GigabytesText(plan.neededBytes) + "; available to this conversion: " +
                   (plan.usableBytes >= 0 ? GigabytesText(plan.usableBytes)
                                          : std::string(messages::kMemoryNotKnown)));
  if (!plan.tooLarge) return true;
  reason = messages::DoesNotFitText(*plan.tooLarge);
  if (!context.Stopped()) context.events().DoesNotFit(*plan.tooLarge, reason);
  return false;
}

TranscodeEnd Failed(const ConversionContext& context) {
  return {TranscodeResult::Failed, 0, context.firstReport()};
}

PhotoMetadata ReadMetadata(const InputFile& file) {
  InputFileStream bytes(file);
  return PhotoMetadata::Read(bytes);
}

}  // namespace

PhotoInput::PhotoInput(const std::string& inPath)
    : path(inPath), file(inPath), metadata(ReadMetadata(file)) {}

UnwrappedPhoto UnwrapPhoto(PhotoInput& input, ConversionContext& context,
                           const ConversionSettings& settings, const UnwarpChoice& choice,
                           const ThreadPlan& threads) {
  UnwrappedPhoto photo;
  const DecodedPhoto decoded =
      DecodePhoto(input.file, input.path, threads.scalerThreads, &context.interrupt());
  if (!decoded.reason.empty()) {
    context.Report(messages::kPhotoUnreadable + decoded.reason);
    return photo;
  }
  if (decoded.deeperThan8Bits)
    context.Note(ConversionEvents::NoteLevel::Note, messages::kSixteenBitsNote);
  if (decoded.hadAlpha) context.Note(ConversionEvents::NoteLevel::Note, messages::kAlphaNote);
  photo.picture = Upright(decoded.picture, input.metadata.orientation());
  context.events().InputAttributesKnown({photo.picture.cols, photo.picture.rows});
  // The lens search of one picture.
  UnwarpStep unwarp(CanvasReading::Photo);
  unwarp.MakeEngine(photo.picture, settings, choice);
  const cv::Mat* canvas = unwarp.FoundLens() ? UnwrapFirstPicture(unwarp, photo.picture) : nullptr;
  if (const char* verdict = LensVerdict(InputChoice::Kind::Photo, unwarp, canvas != nullptr)) {
    context.Report(verdict);
    return photo;
  }
  photo.lensSquare = unwarp.engine().lensSquare();
  photo.canvas = canvas->clone();
  photo.placement = unwarp.placement();
  photo.panorama = unwarp.Panorama();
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
  const PhotoFormat format = options.photo.format;
  PhotoInput input(inPath);
  if (std::string refusal; !PlanFromTheHeader(input, now, options, format, context, refusal)) {
    return {TranscodeResult::Failed, 0, refusal};
  }
  UnwrappedPhoto photo = UnwrapPhoto(input, context, now, options.unwarp, PlanThreads(options));
  if (context.Stopped()) return {TranscodeResult::Cancelled, 0, {}};
  if (photo.canvas.empty()) return Failed(context);
  // The lens picture is done with: the encoder and the file take its room.
  photo.picture.release();

  std::vector<unsigned char> bytes;
  if (const std::string error = Encode(photo.canvas, format, options.photo, bytes);
      !error.empty()) {
    context.Report(messages::kPhotoNotWritten + error);
    return Failed(context);
  }
  const int width = photo.canvas.cols;
  const int height = photo.canvas.rows;
  photo.canvas.release();
  const MetadataWritten metadata = input.metadata.GiveTo(bytes, width, height, photo.panorama);
  if (!metadata.note.empty()) context.Note(ConversionEvents::NoteLevel::Note, metadata.note);
  if (!metadata.error.empty()) {
    context.Report(messages::kPhotoNotWritten + metadata.error);
    return Failed(context);
  }
  // Every write checked and the file on the disk, then read back as a photo of
  // its size: what is renamed into place is the whole photo.
  std::string reason = WriteNewFileDurably(outPath, bytes.data(), bytes.size());
  if (reason.empty()) {
    reason = CheckWrittenPhoto(outPath, width, height, photo.panorama.has_value());
  }
  if (!reason.empty()) {
    context.Report(messages::CannotBeWritten(now.outputPath, reason));
    return Failed(context);
  }
  context.progress().CountFrame();
  if (context.Stopped()) return {TranscodeResult::Cancelled, 0, {}};
  return {TranscodeResult::Succeeded, 0, {}};
}

}  // namespace vistorb
