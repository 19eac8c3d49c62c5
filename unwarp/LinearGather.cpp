#include "unwarp/LinearGather.h"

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
// The same arithmetic four channels wide: the two rows of a block side by side,
// columns paired and weighted (pmaddubsw), then the rows paired and weighted
// (pmaddwd). A right neighbour of weight 0 is loaded but counts nothing. Each store
// writes one byte past its pixel, which the next pixel's store overwrites.
__attribute__((target("ssse3"))) inline void BlendWide(const std::uint8_t* lensBase,
                                                       std::size_t rowStride, std::int32_t offset,
                                                       LinearWeights weights,
                                                       std::uint8_t* target) {
  const __m128i pairColumns = _mm_setr_epi8(0, 3, 1, 4, 2, 5, 8, 11, 9, 12, 10, 13, -1, -1, -1, -1);
  const __m128i pairRows = _mm_setr_epi8(0, 1, 6, 7, 2, 3, 8, 9, 4, 5, 10, 11, -1, -1, -1, -1);
  const __m128i packChannels =
      _mm_setr_epi8(0, 4, 8, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  const std::int32_t right = weights.right;
  const std::int32_t bottom = weights.bottom;
  const std::uint8_t* upper = lensBase + offset;
  const std::uint8_t* lower = upper + (bottom != 0 ? rowStride : 0);
  const __m128i block =
      _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(upper)),
                         _mm_loadl_epi64(reinterpret_cast<const __m128i*>(lower)));
  const __m128i columnWeights =
      _mm_set1_epi16(static_cast<short>((kLinearWeightOne - right) | (right << 8)));
  const __m128i rowWeights = _mm_set1_epi32((kLinearWeightOne - bottom) | (bottom << 16));
  const __m128i rows = _mm_maddubs_epi16(_mm_shuffle_epi8(block, pairColumns), columnWeights);
  const __m128i blended = _mm_madd_epi16(_mm_shuffle_epi8(rows, pairRows), rowWeights);
  const __m128i pixel = _mm_shuffle_epi8(
      _mm_srli_epi32(_mm_add_epi32(blended, _mm_set1_epi32(kRounding)), kShift), packChannels);
  const auto bytes = static_cast<std::uint32_t>(_mm_cvtsi128_si32(pixel));
  std::memcpy(target, &bytes, sizeof bytes);
}

// Pixel after pixel along the strip rows; the last one through the plain path, so
// no store leaves the caller's pixels.
__attribute__((target("ssse3"))) void GatherWide(const std::uint8_t* lensBase,
                                                 std::size_t rowStride, const std::int32_t* offsets,
                                                 const LinearWeights* weights, std::size_t count,
                                                 std::uint8_t* target) {
  for (std::size_t index = 0; index + 1 < count; ++index) {
    BlendWide(lensBase, rowStride, offsets[index], weights[index], target + kPixelBytes * index);
  }
  if (count > 0) {
    BlendPixel(lensBase, rowStride, offsets[count - 1], weights[count - 1],
               target + kPixelBytes * (count - 1));
  }
}

bool HasSsse3() {
  static const bool has = __builtin_cpu_supports("ssse3");
  return has;
}
#endif

}  // namespace

void GatherLinear(const std::uint8_t* lensBase, std::size_t rowStride, const std::int32_t* offsets,
                  const LinearWeights* weights, std::size_t count, bool wideAccess,
                  std::uint8_t* target) {
#if defined(VISTORB_LINEAR_SSSE3)
  if (wideAccess && HasSsse3()) {
    GatherWide(lensBase, rowStride, offsets, weights, count, target);
    return;
  }
#endif
  GatherPlain(lensBase, rowStride, offsets, weights, count, target);
}

}  // namespace vistorb
