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
  return target_.Scale(*scaler_, picture);
}

}  // namespace vistorb
