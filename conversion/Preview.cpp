// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversion/Preview.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <opencv2/imgproc.hpp>

#include "common/ConversionContext.h"
#include "common/FfmpegPtr.h"
#include "conversion/OpeningSteps.h"
#include "plan/ThreadPlan.h"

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
                             const TranscodeOptions& options, std::stop_token stop,
                             const InputHandover& opened) {
  ConversionContext context(events, std::move(stop));
  OpeningSteps opening(context, settings, options, PlanThreads(options),
                       OpeningSteps::Purpose::Preview);
  if (!opening.Open(inPath, opened.Take())) return TranscodeResult::Failed;
  const bool read = opening.ReadFirstPictures();
  if (context.Stopped()) return TranscodeResult::Cancelled;
  if (!read || !opening.CheckLensFound()) return TranscodeResult::Failed;
  const cv::Mat* canvas =
      UnwrapFirstPicture(opening.unwarp(), opening.picture(), opening.pictureSeconds());
  if (canvas == nullptr) return TranscodeResult::Failed;

  const std::string error = WritePng(
      ComposePreview(opening.picture(), opening.unwarp().engine().lensSquare(), *canvas), pngPath);
  if (!error.empty()) {
    context.Report("Could not write the preview " + pngPath + ": " + error);
    return TranscodeResult::Failed;
  }
  return TranscodeResult::Succeeded;
}

}  // namespace vistorb
