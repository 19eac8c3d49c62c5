// SPDX-License-Identifier: GPL-3.0-or-later
#include "picture/PackedBgr.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavutil/pixdesc.h>
}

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
  return Packed(0, rows_->height);
}

cv::Mat PackedBgr::ScalePart(SwsContext& scaler, const AVFrame& picture, const cv::Rect& part) {
  if (!rows_) return {};
  // Views of the part, in the picture and in the rows, that share their buffers.
  Frame source(av_frame_alloc());
  Frame target(av_frame_alloc());
  if (!source || !target || av_frame_ref(source.get(), &picture) < 0 ||
      av_frame_ref(target.get(), rows_.get()) < 0) {
    return {};
  }
  const AVPixFmtDescriptor* layout =
      av_pix_fmt_desc_get(static_cast<AVPixelFormat>(picture.format));
  if (layout == nullptr) return {};
  for (int plane = 0; plane < 4 && source->data[plane] != nullptr; ++plane) {
    const bool chroma = plane == 1 || plane == 2;
    const int row = chroma ? part.y >> layout->log2_chroma_h : part.y;
    const int column = chroma ? part.x >> layout->log2_chroma_w : part.x;
    source->data[plane] += static_cast<std::ptrdiff_t>(row) * source->linesize[plane] + column;
  }
  source->width = part.width;
  source->height = part.height;
  target->data[0] += static_cast<std::ptrdiff_t>(part.y) * target->linesize[0] + 3 * part.x;
  target->width = part.width;
  target->height = part.height;
  if (sws_scale_frame(&scaler, target.get(), source.get()) < 0) return {};
  return Packed(part.y, part.y + part.height);
}

cv::Mat PackedBgr::Packed(int firstRow, int endRow) {
  const auto packedBytes = static_cast<std::size_t>(3 * rows_->width);
  const auto rowBytes = static_cast<std::size_t>(rows_->linesize[0]);
  std::uint8_t* const data = rows_->data[0];
  if (rowBytes != packedBytes) {
    // Each row moves toward the buffer's start, over bytes already moved or its own.
    for (auto row = static_cast<std::size_t>(std::max(firstRow, 1));
         row < static_cast<std::size_t>(endRow); ++row) {
      std::memmove(data + row * packedBytes, data + row * rowBytes, packedBytes);
    }
  }
  return cv::Mat(rows_->height, rows_->width, CV_8UC3, data, packedBytes);
}

}  // namespace vistorb
