// SPDX-License-Identifier: GPL-3.0-or-later
#include "transcode/BgrConversion.h"

extern "C" {
#include <libavutil/imgutils.h>
}

namespace vistorb {
namespace {

// The plain format of a yuvj* one: the scaler warns of those ("deprecated pixel
// format used") on every full-range clip, and the range is set below in any case.
AVPixelFormat WithoutRange(AVPixelFormat format) {
  switch (format) {
    case AV_PIX_FMT_YUVJ420P:
      return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P:
      return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P:
      return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P:
      return AV_PIX_FMT_YUV440P;
    case AV_PIX_FMT_YUVJ411P:
      return AV_PIX_FMT_YUV411P;
    default:
      return format;
  }
}

}  // namespace

bool BgrConversion::Prepare(int width, int height, AVPixelFormat format,
                            const ColourDescription& colours) {
  // The old conversion goes before the new one is made, so that two never coexist.
  scaler_.reset();
  buffer_.reset();
  planes_[0] = nullptr;
  width_ = 0;
  height_ = 0;
  // Alignment 1: rows of exactly 3 x width bytes, as the engine's image header expects.
  // RGB24 has the size of the BGR24 that the scaler writes into it. The scaler's
  // vector code may write a few bytes past the last pixel, hence the padding.
  const int size = av_image_get_buffer_size(AV_PIX_FMT_RGB24, width, height, 1);
  if (size < 0) return false;
  buffer_.reset(static_cast<std::uint8_t*>(
      av_malloc(static_cast<std::size_t>(size) + AV_INPUT_BUFFER_PADDING_SIZE)));
  if (!buffer_ || av_image_fill_arrays(planes_, linesizes_, buffer_.get(), AV_PIX_FMT_RGB24, width,
                                       height, 1) < 0) {
    return false;
  }
  scaler_.reset(sws_getContext(width, height, WithoutRange(format), width, height, AV_PIX_FMT_BGR24,
                               SWS_FAST_BILINEAR, nullptr, nullptr, nullptr));
  if (!scaler_) return false;

  SetScalerYuvColours(*scaler_, true, colours.matrix,
                      colours.range == AVCOL_RANGE_JPEG ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG);
  width_ = width;
  height_ = height;
  sourceFormat_ = format;
  colours_ = colours;
  return true;
}

cv::Mat BgrConversion::Convert(const AVFrame& picture) {
  return Convert(picture, DescribeColours(picture));
}

cv::Mat BgrConversion::Convert(const AVFrame& picture, const ColourDescription& colours) {
  const auto format = static_cast<AVPixelFormat>(picture.format);
  if (!scaler_ || picture.width != width_ || picture.height != height_ || format != sourceFormat_ ||
      colours != colours_) {
    if (!Prepare(picture.width, picture.height, format, colours)) return {};
  }
  sws_scale(scaler_.get(), picture.data, picture.linesize, 0, picture.height, planes_, linesizes_);
  return cv::Mat(height_, width_, CV_8UC3, planes_[0], static_cast<std::size_t>(linesizes_[0]));
}

}  // namespace vistorb
