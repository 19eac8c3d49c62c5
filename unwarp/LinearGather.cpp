// SPDX-License-Identifier: GPL-3.0-or-later
#include "unwarp/LinearGather.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>
#define VISTORB_LINEAR_SSSE3 1
#endif

namespace vistorb {
namespace {

constexpr std::size_t kPixelBytes = 3;
constexpr std::int32_t kRounding = 2048;
constexpr int kShift = 12;

void BlendPixel(const std::uint8_t* lensBase, std::size_t rowStride, std::int32_t offset,
                LinearWeights weights, std::uint8_t* target) {
  const std::int32_t right = weights.right;
  const std::int32_t bottom = weights.bottom;
  const std::uint8_t* upper = lensBase + offset;
  const std::uint8_t* lower = upper + (bottom != 0 ? rowStride : 0);
  const std::size_t next = right != 0 ? kPixelBytes : 0;
  for (std::size_t channel = 0; channel < kPixelBytes; ++channel) {
    const std::int32_t top =
        upper[channel] * (kLinearWeightOne - right) + upper[channel + next] * right;
    const std::int32_t low =
        lower[channel] * (kLinearWeightOne - right) + lower[channel + next] * right;
    target[channel] = static_cast<std::uint8_t>(
        (top * (kLinearWeightOne - bottom) + low * bottom + kRounding) >> kShift);
  }
}

void GatherPlain(const std::uint8_t* lensBase, std::size_t rowStride, const std::int32_t* offsets,
                 const LinearWeights* weights, std::size_t count, std::uint8_t* target) {
  for (std::size_t index = 0; index < count; ++index) {
    BlendPixel(lensBase, rowStride, offsets[index], weights[index], target + kPixelBytes * index);
  }
}

#if defined(VISTORB_LINEAR_SSSE3)
// The plain arithmetic four channels and two pixels wide: for each pixel the two
// rows of its block, columns paired and weighted (pmaddubsw), then the rows paired
// and weighted (pmaddwd). A right neighbour of weight 0 is loaded but counts
// nothing.
// The upper rows of both blocks in one register, the lower rows in another. Each store writes two
// bytes past the pair, which the next pair's store overwrites.
__attribute__((target("ssse3"))) inline void BlendWidePair(const std::uint8_t* lensBase,
                                                           std::size_t rowStride,
                                                           const std::int32_t* offsets,
                                                           const LinearWeights* weights,
                                                           std::uint8_t* target) {
  const __m128i pairColumns = _mm_setr_epi8(0, 3, 1, 4, 2, 5, -1, -1, 8, 11, 9, 12, 10, 13, -1, -1);
  const __m128i firstColumnWeights =
      _mm_setr_epi8(0, 1, 0, 1, 0, 1, -1, -1, 4, 5, 4, 5, 4, 5, -1, -1);
  const __m128i firstRowWeights =
      _mm_setr_epi8(2, -1, 3, -1, 2, -1, 3, -1, 2, -1, 3, -1, 2, -1, 3, -1);
  const __m128i secondRowWeights =
      _mm_setr_epi8(6, -1, 7, -1, 6, -1, 7, -1, 6, -1, 7, -1, 6, -1, 7, -1);
  const __m128i packPixels =
      _mm_setr_epi8(0, 1, 2, 4, 5, 6, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m128i one = _mm_set1_epi8(static_cast<char>(kLinearWeightOne));
  const __m128i rounding = _mm_set1_epi32(kRounding);

  const std::uint8_t* firstUpper = lensBase + offsets[0];
  const std::uint8_t* secondUpper = lensBase + offsets[1];
  const std::uint8_t* firstLower = firstUpper + (weights[0].bottom != 0 ? rowStride : 0);
  const std::uint8_t* secondLower = secondUpper + (weights[1].bottom != 0 ? rowStride : 0);
  const __m128i upper = _mm_castpd_si128(
      _mm_loadh_pd(_mm_castsi128_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(firstUpper))),
                   reinterpret_cast<const double*>(secondUpper)));
  const __m128i lower = _mm_castpd_si128(
      _mm_loadh_pd(_mm_castsi128_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(firstLower))),
                   reinterpret_cast<const double*>(secondLower)));

  // right, bottom of both pixels, each beside its complement.
  std::int32_t packed;
  std::memcpy(&packed, weights, sizeof packed);
  const __m128i given = _mm_cvtsi32_si128(packed);
  const __m128i both = _mm_unpacklo_epi8(_mm_sub_epi8(one, given), given);
  const __m128i columnWeights = _mm_shuffle_epi8(both, firstColumnWeights);

  const __m128i upperRows = _mm_maddubs_epi16(_mm_shuffle_epi8(upper, pairColumns), columnWeights);
  const __m128i lowerRows = _mm_maddubs_epi16(_mm_shuffle_epi8(lower, pairColumns), columnWeights);
  const __m128i first = _mm_madd_epi16(_mm_unpacklo_epi16(upperRows, lowerRows),
                                       _mm_shuffle_epi8(both, firstRowWeights));
  const __m128i second = _mm_madd_epi16(_mm_unpackhi_epi16(upperRows, lowerRows),
                                        _mm_shuffle_epi8(both, secondRowWeights));
  const __m128i values = _mm_packs_epi32(_mm_srli_epi32(_mm_add_epi32(first, rounding), kShift),
                                         _mm_srli_epi32(_mm_add_epi32(second, rounding), kShift));
  const __m128i pixels = _mm_shuffle_epi8(_mm_packus_epi16(values, values), packPixels);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(target), pixels);
}

// Pairs of pixels along the strip rows; the last one or two through the plain
// path, so no store leaves the caller's pixels.
__attribute__((target("ssse3"))) void GatherWide(const std::uint8_t* lensBase,
                                                 std::size_t readableBytes, std::size_t rowStride,
                                                 const std::int32_t* offsets,
                                                 const LinearWeights* weights, std::size_t count,
                                                 std::uint8_t* target) {
  // Blocks starting below this offset may be loaded 8 bytes a row.
  const std::int64_t wideBelow =
      static_cast<std::int64_t>(readableBytes) - static_cast<std::int64_t>(rowStride) - 8;
  std::size_t index = 0;
  for (; index + 2 < count; index += 2) {
    if (std::max(offsets[index], offsets[index + 1]) <= wideBelow) {
      BlendWidePair(lensBase, rowStride, offsets + index, weights + index,
                    target + kPixelBytes * index);
    } else {
      BlendPixel(lensBase, rowStride, offsets[index], weights[index], target + kPixelBytes * index);
      BlendPixel(lensBase, rowStride, offsets[index + 1], weights[index + 1],
                 target + kPixelBytes * (index + 1));
    }
  }
  for (; index < count; ++index) {
    BlendPixel(lensBase, rowStride, offsets[index], weights[index], target + kPixelBytes * index);
  }
}

bool HasSsse3() {
  static const bool has = __builtin_cpu_supports("ssse3");
  return has;
}
#endif

}  // namespace

void GatherLinear(const std::uint8_t* lensBase, std::size_t readableBytes, std::size_t rowStride,
                  const std::int32_t* offsets, const LinearWeights* weights, std::size_t count,
                  std::uint8_t* target) {
#if defined(VISTORB_LINEAR_SSSE3)
  if (HasSsse3()) {
    GatherWide(lensBase, readableBytes, rowStride, offsets, weights, count, target);
    return;
  }
#endif
  GatherPlain(lensBase, rowStride, offsets, weights, count, target);
}

}  // namespace vistorb
