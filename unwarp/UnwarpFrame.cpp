// The per-frame unwrap: gather the strip through the offset table, fit it into
// the placement rows of out, and blacken the rows around it.
#include <cstring>
#include <functional>
#include <opencv2/imgproc.hpp>

#include "unwarp/UnwarpEngine.h"

namespace vistorb {
namespace {

bool SharesMemory(const cv::Mat& a, const cv::Mat& b) {
  const std::less<const std::uint8_t*> before;
  return a.data != nullptr && b.data != nullptr && before(a.datastart, b.dataend) &&
         before(b.datastart, a.dataend);
}

// Four-byte moves: each also writes the first byte of the next pixel, which the
// next move overwrites; the row's last pixel takes three.
void GatherRowWide(const std::uint8_t* lensBase, const std::int32_t* offsets, std::int32_t cols,
                   std::uint8_t* target) {
  for (std::int32_t column = 0; column + 1 < cols; ++column) {
    std::uint32_t pixel;
    std::memcpy(&pixel, lensBase + offsets[column], sizeof pixel);
    std::memcpy(target + 3 * column, &pixel, sizeof pixel);
  }
  std::memcpy(target + 3 * (cols - 1), lensBase + offsets[cols - 1], 3);
}

void GatherRowNarrow(const std::uint8_t* lensBase, const std::int32_t* offsets, std::int32_t cols,
                     std::uint8_t* target) {
  for (std::int32_t column = 0; column < cols; ++column) {
    std::memcpy(target + 3 * column, lensBase + offsets[column], 3);
  }
}

}  // namespace

UnwarpResult UnwarpEngine::UnwarpFrame(const cv::Mat& frame, cv::Mat& out) {
  if (outWidth_ <= 0 || outHeight_ <= 0) {
    out.release();
    return UnwarpResult::NoLens;
  }
  if (frame.dims != 2 || frame.type() != CV_8UC3 || frame.size() != frameSize_) {
    out.release();
    return UnwarpResult::FrameSizeMismatch;
  }
  const cv::Mat source = PackedSource(frame);
  if (SharesMemory(out, source) || !out.isContinuous()) {
    out.release();
  }
  out.create(outHeight_, outWidth_, CV_8UC3);

  const std::uint8_t* lensBase = source.ptr(lensSquare_.y) + lensSquare_.x * pixelStride_;
  cv::Mat placed = out.rowRange(placement_.y, placement_.y + placement_.height);
  if (stripIsPlacement_) {
    GatherStrip(lensBase, placed.data);
  } else {
    GatherStrip(lensBase, strip_.data);
    if (!placed.empty()) {
      cv::resize(strip_, placed, placed.size(), 0.0, 0.0, cv::INTER_LINEAR);
    }
  }
  ClearBands(out);
  return UnwarpResult::Ok;
}

cv::Mat UnwarpEngine::PackedSource(const cv::Mat& frame) const {
  return frame.isContinuous() ? frame : frame.clone();
}

void UnwarpEngine::GatherStrip(const std::uint8_t* lensBase, std::uint8_t* strip) const {
  const std::int32_t cols = tableCols_;
  const std::int32_t* table = offsetTable_.get();
  const bool wide = wideLoadsFit_;
  cv::parallel_for_(cv::Range(0, tableRows_), [&](const cv::Range& rows) {
    for (std::int32_t row = rows.start; row < rows.end; ++row) {
      const std::size_t first = static_cast<std::size_t>(row) * cols;
      if (wide) {
        GatherRowWide(lensBase, table + first, cols, strip + 3 * first);
      } else {
        GatherRowNarrow(lensBase, table + first, cols, strip + 3 * first);
      }
    }
  });
}

void UnwarpEngine::ClearBands(cv::Mat& out) const {
  const std::size_t rowBytes = out.step[0];
  std::memset(out.data, 0, rowBytes * placement_.y);
  const std::int32_t belowFirst = placement_.y + placement_.height;
  std::memset(out.data + rowBytes * belowFirst, 0, rowBytes * (outHeight_ - belowFirst));
}

}  // namespace vistorb
