// SPDX-License-Identifier: GPL-3.0-or-later
#include "unwarp/ViewTable.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "unwarp/LensCoordinates.h"
#include "unwarp/LinearGather.h"
#include "unwarp/NearestGather.h"

namespace vistorb {
namespace {

constexpr double kRadiansPerDegree = std::numbers::pi / 180.0;

// The constants of the road from a direction in the canvas's sphere to the lens.
LensRoad RoadOf(const StripSource& strip) {
  LensRoad road{};
  road.topLatitude = static_cast<float>(strip.sphere.topLatitude * kRadiansPerDegree);
  road.canvasRowsPerRadian = static_cast<float>(
      strip.canvasHeight /
      ((strip.sphere.topLatitude - strip.sphere.bottomLatitude) * kRadiansPerDegree));
  road.placementTop = static_cast<float>(strip.placement.y);
  road.placementBottom = static_cast<float>(strip.placement.y + strip.placement.height);
  road.stripRowsPerCanvasRow =
      strip.placement.height > 0
          ? static_cast<float>(static_cast<double>(strip.rows) / strip.placement.height)
          : 0.0f;
  road.lastStripRow = static_cast<float>(strip.rows - 1);
  road.centreX = static_cast<float>(strip.centreX);
  road.centreY = static_cast<float>(strip.centreY);
  road.upsideDown = strip.upsideDown;
  const double angle = std::numbers::pi - std::numbers::pi / std::max(1, strip.cols);
  road.angleCos = static_cast<float>(std::cos(angle));
  road.angleSin = static_cast<float>(std::sin(angle));
  return road;
}

#if defined(__SSE2__)
// a x b in each 32-bit lane (SSE2 multiplies only two lanes at a time).
__m128i MultipliedLanes(__m128i a, __m128i b) {
  const __m128i even = _mm_mul_epu32(a, b);
  const __m128i odd = _mm_mul_epu32(_mm_srli_si128(a, 4), _mm_srli_si128(b, 4));
  return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                            _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
}
#endif

// The table entries of count lens coordinates (count: a multiple of 4): the byte
// offset of the pixel the coordinates truncate to (the top-left one of a linear
// block), and for linear sampling the weights of the block's right column and lower
// row in 64ths, rounded to nearest. Coordinates are first kept within the lens
// square, so every offset lies in 0 ... maxOffset. Nearest sampling takes a
// coordinate a little below a pixel's edge as on it: where the exact coordinate is a
// whole number (the lens centre, the rays along the axes) single precision may land
// just below it, and truncation would name the pixel before.
void LensOffsets(const StripSource& strip, const float* lensX, const float* lensY,
                 std::int32_t count, std::int32_t* offsets, LinearWeights* weights) {
  const auto lastPixel = static_cast<float>(strip.rows > 0 ? 2 * strip.rows - 1 : 0);
  const float weightOne = kLinearWeightOne;
  const float edge = weights == nullptr ? 1.0f / 512.0f : 0.0f;
#if defined(__SSE2__)
  const __m128 zero = _mm_set1_ps(-edge);
  const __m128 last = _mm_set1_ps(lastPixel);
  const __m128 nudge = _mm_set1_ps(edge);
  const __m128 one = _mm_set1_ps(weightOne);
  const __m128 half = _mm_set1_ps(0.5f);
  const __m128i pixelStride = _mm_set1_epi32(strip.pixelStride);
  const __m128i rowStride = _mm_set1_epi32(strip.rowStride);
  for (std::int32_t column = 0; column < count; column += 4) {
    const __m128 x =
        _mm_add_ps(_mm_min_ps(_mm_max_ps(_mm_loadu_ps(lensX + column), zero), last), nudge);
    const __m128 y =
        _mm_add_ps(_mm_min_ps(_mm_max_ps(_mm_loadu_ps(lensY + column), zero), last), nudge);
    const __m128i wholeX = _mm_cvttps_epi32(x);
    const __m128i wholeY = _mm_cvttps_epi32(y);
    const __m128i offset =
        _mm_add_epi32(MultipliedLanes(wholeX, pixelStride), MultipliedLanes(wholeY, rowStride));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(offsets + column), offset);
    if (weights == nullptr) continue;
    const __m128i right =
        _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(_mm_sub_ps(x, _mm_cvtepi32_ps(wholeX)), one), half));
    const __m128i bottom =
        _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(_mm_sub_ps(y, _mm_cvtepi32_ps(wholeY)), one), half));
    const __m128i both = _mm_packs_epi32(right, bottom);  // 4 right, then 4 bottom
    const __m128i bytes = _mm_packus_epi16(both, both);
    const __m128i paired = _mm_unpacklo_epi8(bytes, _mm_srli_si128(bytes, 4));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(weights + column), paired);
  }
#else
  for (std::int32_t column = 0; column < count; ++column) {
    const float x = std::min(std::max(lensX[column], -edge), lastPixel) + edge;
    const float y = std::min(std::max(lensY[column], -edge), lastPixel) + edge;
    const auto wholeX = static_cast<std::int32_t>(x);
    const auto wholeY = static_cast<std::int32_t>(y);
    offsets[column] = wholeX * strip.pixelStride + wholeY * strip.rowStride;
    if (weights == nullptr) continue;
    weights[column] = {
        static_cast<std::uint8_t>((x - static_cast<float>(wholeX)) * weightOne + 0.5f),
        static_cast<std::uint8_t>((y - static_cast<float>(wholeY)) * weightOne + 0.5f)};
  }
#endif
}

}  // namespace

void ViewTable::Build(const StripSource& strip, const WrittenPicture& picture, const Rotation& turn,
                      Sampling sampling, std::int32_t firstRow, std::int32_t rowCount) {
  sampling_ = sampling;
  width_ = std::max(0, picture.width);
  firstRow_ = firstRow;
  rowCount_ = std::max(0, rowCount);
  lensRowStride_ = static_cast<std::size_t>(strip.rowStride);
  const std::size_t entries = static_cast<std::size_t>(width_) * rowCount_;
  if (entries != allocated_) {
    offsets_ = AllocateMallocArray<std::int32_t>(entries);
    weights_.reset();
    allocated_ = entries;
  }
  if (sampling != Sampling::Linear) {
    weights_.reset();
  } else if (!weights_) {
    weights_ = AllocateMallocArray<LinearWeights>(entries);
  }
  spans_.resize(static_cast<std::size_t>(rowCount_));
  // Equirectangular: a column's longitude's cosine and sine; flat: its distance from
  // the middle.
  // Padded to whole groups of columns, computed and left unused.
  const std::size_t padded =
      (static_cast<std::size_t>(width_) + kLensLanes - 1) / kLensLanes * kLensLanes;
  columnP_.assign(padded, 0.0f);
  columnQ_.assign(padded, 0.0f);
  for (std::int32_t column = 0; column < width_; ++column) {
    if (picture.projection == WrittenPicture::Projection::Equirectangular) {
      const double longitude = ((column + 0.5) / width_ - 0.5) * 2.0 * std::numbers::pi;
      columnP_[column] = static_cast<float>(std::cos(longitude));
      columnQ_[column] = static_cast<float>(std::sin(longitude));
    } else {
      columnP_[column] = static_cast<float>(column + 0.5 - width_ / 2.0);
    }
  }
  cv::parallel_for_(cv::Range(0, rowCount_), [&](const cv::Range& range) {
    for (std::int32_t row = range.start; row < range.end; ++row) {
      BuildRow(strip, picture, turn, firstRow_ + row);
    }
  });
  firstSeenRow_ = firstRow_;
  seenRowEnd_ = firstRow_;
  for (std::int32_t row = 0; row < rowCount_; ++row) {
    if (spans_[row].empty()) continue;
    if (seenRowEnd_ == firstRow_) firstSeenRow_ = firstRow_ + row;
    seenRowEnd_ = firstRow_ + row + 1;
  }
}

void ViewTable::BuildRow(const StripSource& strip, const WrittenPicture& picture,
                         const Rotation& turn, std::int32_t row) {
  const LensRoad road = RoadOf(strip);
  RowDirections directions{};
  if (picture.projection == WrittenPicture::Projection::Equirectangular) {
    const CanvasOnSphere& sphere = picture.sphere;
    const double latitude =
        (sphere.topLatitude -
         (row + 0.5) / picture.height * (sphere.topLatitude - sphere.bottomLatitude)) *
        kRadiansPerDegree;
    for (int axis = 0; axis < 3; ++axis) {
      directions.a[axis] = static_cast<float>(std::sin(latitude) * turn.m[axis][2]);
      directions.b[axis] = static_cast<float>(std::cos(latitude) * turn.m[axis][0]);
      directions.c[axis] = static_cast<float>(std::cos(latitude) * turn.m[axis][1]);
    }
  } else {
    const double focal =
        picture.width / 2.0 / std::tan(picture.fovDegrees / 2.0 * kRadiansPerDegree);
    const double up = picture.height / 2.0 - (row + 0.5);
    for (int axis = 0; axis < 3; ++axis) {
      directions.a[axis] = static_cast<float>(focal * turn.m[axis][0] + up * turn.m[axis][2]);
      directions.b[axis] = static_cast<float>(turn.m[axis][1]);
    }
  }
  thread_local std::vector<float> lensX;
  thread_local std::vector<float> lensY;
  thread_local std::vector<std::uint8_t> seen;
  const std::size_t padded = columnP_.size();
  lensX.resize(padded);
  lensY.resize(padded);
  seen.resize(padded);
  LensCoordinates(road, directions, columnP_.data(), columnQ_.data(),
                  static_cast<std::int32_t>(padded), lensX.data(), lensY.data(), seen.data());

  thread_local std::vector<std::int32_t> offsets;
  thread_local std::vector<LinearWeights> weights;
  offsets.resize(padded);
  weights.resize(weights_ ? padded : 0);
  LensOffsets(strip, lensX.data(), lensY.data(), static_cast<std::int32_t>(padded), offsets.data(),
              weights_ ? weights.data() : nullptr);
  const std::size_t first = static_cast<std::size_t>(row - firstRow_) * width_;
  std::memcpy(offsets_.get() + first, offsets.data(), sizeof(std::int32_t) * width_);
  if (weights_) std::memcpy(weights_.get() + first, weights.data(), sizeof(LinearWeights) * width_);

  std::vector<Span>& spans = spans_[static_cast<std::size_t>(row - firstRow_)];
  spans.clear();
  const std::uint8_t* const begin = seen.data();
  const std::uint8_t* const end = begin + width_;
  for (const std::uint8_t* at = std::find(begin, end, 1); at != end;) {
    const std::uint8_t* const after = std::find(at, end, 0);
    spans.push_back({static_cast<std::int32_t>(at - begin), static_cast<std::int32_t>(after - at)});
    at = std::find(after, end, 1);
  }
}

bool ViewTable::Seen(std::int32_t row, std::int32_t column) const {
  for (const Span& span : spans_[static_cast<std::size_t>(row - firstRow_)]) {
    if (column >= span.first && column < span.first + span.count) return true;
  }
  return false;
}

bool ViewTable::SeenWhole(std::int32_t row) const {
  const std::vector<Span>& spans = spans_[static_cast<std::size_t>(row - firstRow_)];
  return spans.size() == 1 && spans.front().first == 0 && spans.front().count == width_;
}

void ViewTable::GatherRows(std::int32_t row, std::int32_t count, const std::uint8_t* lensBase,
                           std::size_t readableBytes, bool wide, std::uint8_t* target,
                           std::size_t rowBytes) const {
  constexpr std::int32_t kTogether = 2;
  const bool together = count == kTogether && !weights_ &&
                        rowBytes == kGatherPixelBytes * static_cast<std::size_t>(width_) &&
                        SeenWhole(row) && SeenWhole(row + 1);
  if (together) {
    const std::int32_t* offsets =
        offsets_.get() + static_cast<std::size_t>(row - firstRow_) * width_;
    if (wide) {
      vistorb::GatherRows<true, kTogether>(lensBase, offsets, width_, target);
    } else {
      vistorb::GatherRows<false, kTogether>(lensBase, offsets, width_, target);
    }
    return;
  }
  for (std::int32_t index = 0; index < count; ++index) {
    GatherRow(row + index, lensBase, readableBytes, wide, target + rowBytes * index);
  }
}

void ViewTable::GatherRow(std::int32_t row, const std::uint8_t* lensBase, std::size_t readableBytes,
                          bool wide, std::uint8_t* target) const {
  const std::size_t first = static_cast<std::size_t>(row - firstRow_) * width_;
  std::int32_t done = 0;
  for (const Span& span : spans_[static_cast<std::size_t>(row - firstRow_)]) {
    std::memset(target + kGatherPixelBytes * done, 0,
                kGatherPixelBytes * static_cast<std::size_t>(span.first - done));
    const std::size_t at = first + static_cast<std::size_t>(span.first);
    std::uint8_t* spanTarget = target + kGatherPixelBytes * span.first;
    if (weights_) {
      GatherLinear(lensBase, readableBytes, lensRowStride_, offsets_.get() + at,
                   weights_.get() + at, static_cast<std::size_t>(span.count), spanTarget);
    } else {
      GatherNearestRun(lensBase, wide, offsets_.get() + at, span.count, spanTarget);
    }
    done = span.first + span.count;
  }
  std::memset(target + kGatherPixelBytes * done, 0,
              kGatherPixelBytes * static_cast<std::size_t>(width_ - done));
}

}  // namespace vistorb
