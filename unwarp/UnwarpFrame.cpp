// SPDX-License-Identifier: GPL-3.0-or-later
// The per-frame unwrap: gather the strip through the offset table, fit it into
// the placement rows of out, and blacken the rows around it.
#include <algorithm>
#include <cstring>
#include <functional>
#include <opencv2/imgproc.hpp>

#include "unwarp/ImageLoops.h"
#include "unwarp/LinearGather.h"
#include "unwarp/NearestGather.h"
#include "unwarp/UnwarpEngine.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vistorb {
namespace {

constexpr std::size_t kPixelBytes = kGatherPixelBytes;
// Strip rows per gather task (see GatherRows).
constexpr std::int32_t kRowsPerTask = 2;
constexpr std::size_t kBandChunkBytes = std::size_t{1} << 20;

bool SharesMemory(const cv::Mat& a, const cv::Mat& b) {
  const std::less<const std::uint8_t*> before;
  return a.data != nullptr && b.data != nullptr && before(a.datastart, b.dataend) &&
         before(b.datastart, a.dataend);
}

template <bool kWide>
void GatherTask(const std::uint8_t* lensBase, const std::int32_t* offsets, std::int32_t cols,
                std::int32_t rowCount, std::uint8_t* target) {
  if (rowCount == kRowsPerTask) {
    GatherRows<kWide, kRowsPerTask>(lensBase, offsets, cols, target);
  } else {
    for (std::int32_t row = 0; row < rowCount; ++row) {
      const std::size_t first = static_cast<std::size_t>(row) * cols;
      GatherRows<kWide, 1>(lensBase, offsets + first, cols, target + kPixelBytes * first);
    }
  }
}

// Zero bytes that nobody reads soon: streaming stores skip reading the lines in.
void ClearBytes(std::uint8_t* first, std::size_t count) {
#if defined(__SSE2__)
  constexpr std::uintptr_t kAlignment = 16;
  const std::size_t head = std::min(
      count, static_cast<std::size_t>(
                 (kAlignment - reinterpret_cast<std::uintptr_t>(first) % kAlignment) % kAlignment));
  std::memset(first, 0, head);
  first += head;
  count -= head;
  const std::size_t blocks = count / kAlignment;
  const __m128i zero = _mm_setzero_si128();
  for (std::size_t block = 0; block < blocks; ++block) {
    _mm_stream_si128(reinterpret_cast<__m128i*>(first + kAlignment * block), zero);
  }
  std::memset(first + kAlignment * blocks, 0, count - kAlignment * blocks);
  _mm_sfence();
#else
  std::memset(first, 0, count);
#endif
}

struct ByteSpan {
  std::uint8_t* first = nullptr;
  std::size_t count = 0;

  int Chunks() const { return static_cast<int>((count + kBandChunkBytes - 1) / kBandChunkBytes); }
  void ClearChunk(int chunk) const {
    const std::size_t begin = static_cast<std::size_t>(chunk) * kBandChunkBytes;
    ClearBytes(first + begin, std::min(kBandChunkBytes, count - begin));
  }
};

}  // namespace

UnwarpResult UnwarpEngine::UnwarpFrame(const cv::Mat& frame, cv::Mat& out) {
  return Unwarp(frame, outHeight_, placement_.y, out);
}

UnwarpResult UnwarpEngine::UnwarpPlacement(const cv::Mat& frame, cv::Mat& placed) {
  return Unwarp(frame, placement_.height, 0, placed);
}

UnwarpResult UnwarpEngine::Unwarp(const cv::Mat& frame, std::int32_t rows,
                                  std::int32_t placedFirstRow, cv::Mat& out) {
  if (outWidth_ <= 0 || outHeight_ <= 0) {
    out.release();
    return UnwarpResult::NoLens;
  }
  if (frame.dims != 2 || frame.type() != CV_8UC3 || frame.size() != frameSize_) {
    out.release();
    return UnwarpResult::FrameSizeMismatch;
  }
  const cv::Mat source = PackedSource(frame);
  PrepareOut(source, rows, out);

  const std::uint8_t* lensBase = source.ptr(lensSquare_.y) + lensSquare_.x * pixelStride_;
  const bool inPlace = stripIsPlacement_ || viewTableUsed_;
  std::uint8_t* strip = inPlace ? out.ptr(placedFirstRow) : strip_.data;
  GatherStripAndClearBands(lensBase, strip, placedFirstRow, out);
  if (!inPlace && placement_.height > 0) {
    cv::Mat placed = out.rowRange(placedFirstRow, placedFirstRow + placement_.height);
    cv::resize(strip_, placed, placed.size(), 0.0, 0.0, cv::INTER_LINEAR);
  }
  return UnwarpResult::Ok;
}

cv::Mat UnwarpEngine::PackedSource(const cv::Mat& frame) const {
  return frame.isContinuous() ? frame : frame.clone();
}

void UnwarpEngine::PrepareOut(const cv::Mat& source, std::int32_t rows, cv::Mat& out) {
  const bool usable = out.rows == rows && out.cols == outWidth_ && out.dims == 2 &&
                      out.type() == CV_8UC3 && out.isContinuous() && !SharesMemory(out, source);
  if (usable) {
    return;
  }
  out.release();
  if (recycled_.u != nullptr && recycled_.rows == rows && CV_XADD(&recycled_.u->refcount, 0) == 1) {
    out = recycled_;
    return;
  }
  out.create(rows, outWidth_, CV_8UC3);
  recycled_ = out;
}

// One parallel loop does both: the gather waits on the frame's memory, the
// clearing only writes, so they overlap well.
void UnwarpEngine::GatherStripAndClearBands(const std::uint8_t* lensBase, std::uint8_t* strip,
                                            std::int32_t placedFirstRow, cv::Mat& out) const {
  const std::size_t rowBytes = out.step[0];
  const std::int32_t belowFirst = placedFirstRow + placement_.height;
  const ByteSpan above{out.data, rowBytes * placedFirstRow};
  const ByteSpan below{out.data + rowBytes * belowFirst, rowBytes * (out.rows - belowFirst)};

  // Through the view table, strip holds the placement rows of out.
  const std::int32_t rows = viewTableUsed_ ? placement_.height : tableRows_;
  const std::int32_t cols = tableCols_;
  const LinearWeights* linear = linearTable_.get();
  const int gatherTasks = (rows + kRowsPerTask - 1) / kRowsPerTask;
  const int aboveTasks = above.Chunks();
  const int tasks = gatherTasks + aboveTasks + below.Chunks();
  const std::int32_t* table = offsetTable_.get();
  const bool wide = wideLoadsFit_;
  const std::size_t lensRowBytes = static_cast<std::size_t>(rowStride_);

  RunImageLoop(cv::Range(0, tasks), [&](const cv::Range& range) {
    for (int task = range.start; task < range.end; ++task) {
      if (task < gatherTasks) {
        const std::int32_t firstRow = task * kRowsPerTask;
        const std::int32_t rowCount = std::min(kRowsPerTask, rows - firstRow);
        const std::size_t first = static_cast<std::size_t>(firstRow) * cols;
        if (viewTableUsed_) {
          viewTable_.GatherRows(placement_.y + firstRow, rowCount, lensBase, lensReadableBytes_,
                                wide, strip + rowBytes * firstRow, rowBytes);
        } else if (linear != nullptr) {
          GatherLinear(lensBase, lensReadableBytes_, lensRowBytes, table + first, linear + first,
                       static_cast<std::size_t>(rowCount) * cols, strip + kPixelBytes * first);
        } else if (wide) {
          GatherTask<true>(lensBase, table + first, cols, rowCount, strip + kPixelBytes * first);
        } else {
          GatherTask<false>(lensBase, table + first, cols, rowCount, strip + kPixelBytes * first);
        }
      } else if (task < gatherTasks + aboveTasks) {
        above.ClearChunk(task - gatherTasks);
      } else {
        below.ClearChunk(task - gatherTasks - aboveTasks);
      }
    }
  });
}

}  // namespace vistorb
