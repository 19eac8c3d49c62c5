#include "transcode/Preview.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <opencv2/imgproc.hpp>

#include "transcode/ConversionContext.h"
#include "transcode/FfmpegPtr.h"

namespace vistorb {
namespace {

const cv::Scalar kCircleColour(0, 255, 0);    // green
const cv::Scalar kSquareColour(0, 200, 255);  // amber

// Lines that stay visible when a large picture is looked at scaled down.
int LineThickness(const cv::Mat& picture) {
  return std::max(1, std::min(picture.cols, picture.rows) / 360);
}

void DrawLens(cv::Mat& picture, const cv::Rect& lensSquare) {
  const int thickness = LineThickness(picture);
  const int radius = lensSquare.width / 2;
  const cv::Point centre(lensSquare.x + radius, lensSquare.y + radius);
  cv::rectangle(picture, lensSquare, kSquareColour, thickness, cv::LINE_AA);
  cv::circle(picture, centre, radius, kCircleColour, thickness, cv::LINE_AA);
  const int arm = std::max(3, radius / 20);
  cv::drawMarker(picture, centre, kCircleColour, cv::MARKER_CROSS, 2 * arm, thickness);
}

void PlaceCentred(const cv::Mat& image, int top, cv::Mat& onto) {
  const int left = (onto.cols - image.cols) / 2;
  image.copyTo(onto(cv::Rect(left, top, image.cols, image.rows)));
}

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

cv::Mat ComposePreview(const cv::Mat& picture, const cv::Rect& lensSquare, const cv::Mat& canvas) {
  cv::Mat marked = picture.clone();
  DrawLens(marked, lensSquare);
  cv::Mat preview(marked.rows + canvas.rows, std::max(marked.cols, canvas.cols), CV_8UC3,
                  cv::Scalar(0, 0, 0));
  PlaceCentred(marked, 0, preview);
  PlaceCentred(canvas, marked.rows, preview);
  return preview;
}

std::string WritePng(const cv::Mat& image, const std::string& path) {
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_PNG);
  if (!codec) return "FFmpeg has no PNG encoder";
  CodecContext encoder(avcodec_alloc_context3(codec));
  Frame frame(av_frame_alloc());
  Packet packet(av_packet_alloc());
  if (!encoder || !frame || !packet) return std::strerror(ENOMEM);
  encoder->width = image.cols;
  encoder->height = image.rows;
  encoder->pix_fmt = AV_PIX_FMT_RGB24;
  encoder->time_base = AVRational{1, 1};
  if (const int error = avcodec_open2(encoder.get(), codec, nullptr); error < 0) {
    return ErrorText(error);
  }

  cv::Mat rgb;
  cv::cvtColor(image, rgb, cv::COLOR_BGR2RGB);
  frame->format = AV_PIX_FMT_RGB24;
  frame->width = rgb.cols;
  frame->height = rgb.rows;
  if (const int error = av_frame_get_buffer(frame.get(), 0); error < 0) return ErrorText(error);
  for (int row = 0; row < rgb.rows; ++row) {
    std::memcpy(frame->data[0] + static_cast<std::ptrdiff_t>(row) * frame->linesize[0],
                rgb.ptr(row), static_cast<std::size_t>(rgb.cols) * 3);
  }
  if (const int error = avcodec_send_frame(encoder.get(), frame.get()); error < 0) {
    return ErrorText(error);
  }
  if (const int error = avcodec_receive_packet(encoder.get(), packet.get()); error < 0) {
    return ErrorText(error);
  }

  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
  if (!file) return std::strerror(errno);
  const std::size_t size = static_cast<std::size_t>(packet->size);
  if (std::fwrite(packet->data, 1, size, file.get()) != size) {
    const int error = errno;
    file.reset();
    std::remove(path.c_str());
    return std::strerror(error);
  }
  // Closing is where a full disk shows.
  if (std::fclose(file.release()) != 0) {
    const int error = errno;
    std::remove(path.c_str());
    return std::strerror(error);
  }
  return {};
}

}  // namespace vistorb
