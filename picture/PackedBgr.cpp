// SPDX-License-Identifier: GPL-3.0-or-later
#include "picture/PackedBgr.h"

#include <cstring>

namespace vistorb {
namespace {

// The pixels of the scaler's blocks in a BGR row.
constexpr int kBlockPixels = 16;

}  // namespace

bool PackedBgr::Make(int width, int height) {
  rows_.reset(av_frame_alloc());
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
  const auto packedBytes = static_cast<std::size_t>(3 * rows_->width);
  const auto rowBytes = static_cast<std::size_t>(rows_->linesize[0]);
  const auto rows = static_cast<std::size_t>(rows_->height);
  std::uint8_t* const data = rows_->data[0];
  if (rowBytes != packedBytes) {
    // Each row moves toward the buffer's start, over bytes already moved or its own.
    for (std::size_t row = 1; row < rows; ++row) {
      std::memmove(data + row * packedBytes, data + row * rowBytes, packedBytes);
    }
  }
  return cv::Mat(rows_->height, rows_->width, CV_8UC3, data, packedBytes);
}

}  // namespace vistorb
