// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversion/Preview.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <opencv2/imgproc.hpp>

#include "common/ConversionContext.h"
#include "common/FfmpegPtr.h"
#include "conversion/FirstPictures.h"
#include "input/InputSide.h"
#include "picture/BgrPictures.h"
#include "conversion/LensSearch.h"
#include "common/Messages.h"
#include "picture/UnwarpStep.h"

namespace vistorb {
namespace {

const cv::Scalar kCircleColour(0, 255, 0);  // green, in BGR
const cv::Scalar kSquareColour(0, 0, 255);  // red

// Lines that stay visible on large pictures and do not hide small ones.
int LineThickness(const cv::Mat& picture) {
  return std::max(1, std::min(picture.cols, picture.rows) / 300);
}

}  // namespace

cv::Mat ComposePreview(const cv::Mat& picture, const cv::Rect& lensSquare, const cv::Mat& canvas) {
  const int width = std::max(picture.cols, canvas.cols);
  cv::Mat sheet = cv::Mat::zeros(picture.rows + canvas.rows, width, CV_8UC3);
  cv::Mat top = sheet(cv::Rect((width - picture.cols) / 2, 0, picture.cols, picture.rows));
  picture.copyTo(top);
  const int thickness = LineThickness(picture);
  const int radius = lensSquare.width / 2;
  cv::rectangle(top, lensSquare, kSquareColour, thickness);
  cv::circle(top, cv::Point(lensSquare.x + radius, lensSquare.y + radius), radius, kCircleColour,
             thickness);
  if (!canvas.empty()) {
    canvas.copyTo(
        sheet(cv::Rect((width - canvas.cols) / 2, picture.rows, canvas.cols, canvas.rows)));
  }
  return sheet;
}

std::string EncodePng(const cv::Mat& image, std::vector<unsigned char>& bytes) {
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_PNG);
  if (!codec) return "no PNG encoder";
  CodecContext encoder(avcodec_alloc_context3(codec));
  Frame frame(av_frame_alloc());
  Packet packet(av_packet_alloc());
  if (!encoder || !frame || !packet) return ErrorText(AVERROR(ENOMEM));
  encoder->width = image.cols;
  encoder->height = image.rows;
  encoder->pix_fmt = AV_PIX_FMT_RGB24;
  encoder->time_base = AVRational{1, 1};
  // The encoder writes the sample aspect ratio as the pHYs chunk; left unset, that
  // would be 0:1, which readers take as damage.
  encoder->sample_aspect_ratio = AVRational{1, 1};
  if (const int opened = avcodec_open2(encoder.get(), codec, nullptr); opened < 0) {
    return ErrorText(opened);
  }
  cv::Mat rgb;
  cv::cvtColor(image, rgb, cv::COLOR_BGR2RGB);
  frame->format = AV_PIX_FMT_RGB24;
  frame->width = rgb.cols;
  frame->height = rgb.rows;
  frame->data[0] = rgb.data;
  frame->linesize[0] = static_cast<int>(rgb.step[0]);
  int result = avcodec_send_frame(encoder.get(), frame.get());
  if (result >= 0) result = avcodec_send_frame(encoder.get(), nullptr);
  if (result >= 0) result = avcodec_receive_packet(encoder.get(), packet.get());
  if (result < 0) return ErrorText(result);
  bytes.assign(packet->data, packet->data + packet->size);
  return {};
}

std::string WritePng(const cv::Mat& image, const std::string& path) {
  std::vector<unsigned char> bytes;
  if (std::string error = EncodePng(image, bytes); !error.empty()) return error;
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  file.close();
  if (!file) return std::strerror(errno);
  return {};
}

TranscodeResult WritePreview(const std::string& inPath, const std::string& pngPath,
                             ConversionEvents& events, const SharedSettings& settings,
                             const TranscodeOptions& options, std::stop_token stop) {
  ConversionContext context(events, std::move(stop));
  InputSide input(context, options.input);
  BgrPictures pictures(context, options.input);
  if (!input.Open(inPath) ||
      !input.OpenDecoder([&](const AVStream& stream) { return pictures.AcceptStream(stream); })) {
    return TranscodeResult::Failed;
  }
  const TimeSpan span(options.input, input.videoStream());
  input.SeekToStart(span);
  pictures.Prepare(input.decoder());
  if (!input.AllocateDecodedFrame()) return TranscodeResult::Failed;

  FirstPictures firstPictures(context, input);
  UnwarpStep unwarp;
  LensSearch search(input.videoStream(), options.unwarp, unwarp, span);
  cv::Mat picture;
  double pictureSeconds = 0.0;
  const FirstPictures::Result read = firstPictures.Read([&](const AVFrame& decoded) {
    if (!search.LooksAt(decoded)) return false;
    const cv::Mat image = pictures.ToBgr(decoded);
    // A picture that could not be converted makes no engine; the last one stays.
    if (image.empty()) return search.Consider(decoded, image, settings.Get());
    picture = image.clone();
    if (decoded.best_effort_timestamp != AV_NOPTS_VALUE) {
      pictureSeconds =
          span.SecondsOf(decoded.best_effort_timestamp, input.videoStream().time_base);
    }
    return search.Consider(decoded, picture, settings.Get());
  });
  if (context.Stopped()) return TranscodeResult::Cancelled;
  if (read == FirstPictures::Result::Ended) return TranscodeResult::Failed;
  if (!unwarp.HasEngine()) {
    context.Report(messages::kNoPicture);
    return TranscodeResult::Failed;
  }
  if (!unwarp.FoundLens()) {
    context.Report(messages::kNoLens);
    return TranscodeResult::Failed;
  }
  unwarp.MakeCanvas();
  const cv::Mat* canvas = unwarp.Unwarp(picture, pictureSeconds);
  if (canvas == nullptr) return TranscodeResult::Failed;

  const std::string error =
      WritePng(ComposePreview(picture, unwarp.engine().lensSquare(), *canvas), pngPath);
  if (!error.empty()) {
    context.Report("Could not write the preview " + pngPath + ": " + error);
    return TranscodeResult::Failed;
  }
  return TranscodeResult::Succeeded;
}

}  // namespace vistorb
