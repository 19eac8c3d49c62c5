// SPDX-License-Identifier: GPL-3.0-or-later
#include "picture/PackedBgr.h"

namespace vistorb {
namespace {

// The pixels of the scaler's blocks in a BGR row.
constexpr int kBlockPixels = 16;

}  // namespace

bool PackedBgr::Make(int width, int height) {
  rows_.reset(av_frame_alloc());
  packed_.release();
  if (!rows_) return false;
  rows_->format = AV_PIX_FMT_BGR24;
  rows_->width = width;
  rows_->height = height;
  // Aligned to 16 bytes, BGR rows take whole blocks: 3 x width bytes is a multiple of
  // 16 only where the width is one.
  const int rowBytes = 3 * ((width + kBlockPixels - 1) / kBlockPixels * kBlockPixels);
  if (av_frame_get_buffer(rows_.get(), 16) < 0 || rows_->linesize[0] != rowBytes) {
    rows_.reset();
    return false;
  }
  return true;
}

cv::Mat PackedBgr::Scale(SwsContext& scaler, const AVFrame& picture) {
  if (!rows_ || sws_scale_frame(&scaler, rows_.get(), &picture) < 0) return {};
  const cv::Mat rows(rows_->height, rows_->width, CV_8UC3, rows_->data[0],
                     static_cast<std::size_t>(rows_->linesize[0]));
  if (rows_->linesize[0] == 3 * rows_->width) return rows;
  rows.copyTo(packed_);
  return packed_;
}

}  // namespace vistorb
