// SPDX-License-Identifier: GPL-3.0-or-later
#include "picture/BgrConversion.h"

#include <algorithm>

extern "C" {
#include <libavutil/opt.h>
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

// Rows a scaler thread is worth.
constexpr int kRowsPerThread = 128;
// Pixels converted around the part asked for: those that linear sampling reads beside
// its edge pixels, and more.
constexpr int kPartMargin = 2;
// The converter writes whole blocks of this many pixels.
constexpr int kBlockPixels = 16;

// The converters that take no neighbour into a pixel, and so give each pixel of a
// part of a picture as they give it in the whole picture.
bool ConvertsPointwise(AVPixelFormat format, int width, int height) {
  switch (format) {
    case AV_PIX_FMT_YUV420P:
    case AV_PIX_FMT_YUVJ420P:
    case AV_PIX_FMT_YUV422P:
    case AV_PIX_FMT_YUVJ422P:
      return width % 2 == 0 && height % 2 == 0;
    default:
      return false;
  }
}

SwsContext* MakeScaler(int width, int height, AVPixelFormat format, int threads) {
  SwsContext* scaler = sws_alloc_context();
  if (!scaler) return nullptr;
  const bool set = av_opt_set_int(scaler, "srcw", width, 0) >= 0 &&
                   av_opt_set_int(scaler, "srch", height, 0) >= 0 &&
                   av_opt_set_int(scaler, "dstw", width, 0) >= 0 &&
                   av_opt_set_int(scaler, "dsth", height, 0) >= 0 &&
                   av_opt_set_pixel_fmt(scaler, "src_format", WithoutRange(format), 0) >= 0 &&
                   av_opt_set_pixel_fmt(scaler, "dst_format", AV_PIX_FMT_BGR24, 0) >= 0 &&
                   av_opt_set_int(scaler, "sws_flags", SWS_FAST_BILINEAR, 0) >= 0 &&
                   av_opt_set_int(scaler, "threads", threads, 0) >= 0;
  if (!set || sws_init_context(scaler, nullptr, nullptr) < 0) {
    sws_freeContext(scaler);
    return nullptr;
  }
  return scaler;
}

}  // namespace

bool BgrConversion::Prepare(int width, int height, AVPixelFormat format,
                            const ColourDescription& colours) {
  // The old conversion goes before the new one is made, so that two never coexist.
  partScaler_.reset();
  partScaled_ = {};
  scaler_.reset();
  width_ = 0;
  height_ = 0;
  if (!target_.Make(width, height)) return false;
  const int threads = std::clamp(height / kRowsPerThread, 1, std::max(1, mostThreads_));
  scaler_.reset(MakeScaler(width, height, format, threads));
  // Threads that cannot start leave the picture to one.
  if (!scaler_ && threads > 1) scaler_.reset(MakeScaler(width, height, format, 1));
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
  const cv::Rect part = PartToConvert();
  if (part.empty()) return target_.Scale(*scaler_, picture);
  if (part.size() != partScaled_.size() || !partScaler_) {
    partScaler_.reset();
    const int threads = std::clamp(part.height / kRowsPerThread, 1, std::max(1, mostThreads_));
    partScaler_.reset(MakeScaler(part.width, part.height, sourceFormat_, threads));
    if (!partScaler_) return target_.Scale(*scaler_, picture);
    SetScalerYuvColours(*partScaler_, true, colours_.matrix,
                        colours_.range == AVCOL_RANGE_JPEG ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG);
  }
  partScaled_ = part;
  return target_.ScalePart(*partScaler_, picture, part);
}

cv::Rect BgrConversion::PartToConvert() const {
  if (part_.empty() || !ConvertsPointwise(sourceFormat_, width_, height_)) return {};
  const cv::Rect wanted =
      (part_ + cv::Point(-kPartMargin, -kPartMargin) + cv::Size(2 * kPartMargin, 2 * kPartMargin)) &
      cv::Rect(0, 0, width_, height_);
  if (wanted.empty()) return {};
  // Rows in whole chroma rows (the sizes are even); columns in whole blocks from an
  // even one, moved left where they would pass the picture's edge, else whole rows.
  const int top = wanted.y / 2 * 2;
  const int bottom = std::min(height_, (wanted.y + wanted.height + 1) / 2 * 2);
  int left = wanted.x / 2 * 2;
  const int right = wanted.x + wanted.width;
  const int width = (right - left + kBlockPixels - 1) / kBlockPixels * kBlockPixels;
  left = std::min(left, width_ - width);
  const cv::Rect part =
      left >= 0 ? cv::Rect(left, top, width, bottom - top) : cv::Rect(0, top, width_, bottom - top);
  if (part.width == width_ && part.height == height_) return {};
  return part;
}

}  // namespace vistorb
