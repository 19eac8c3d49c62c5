// SPDX-License-Identifier: GPL-3.0-or-later
// Eight floats side by side (AVX), for LensCoordinates (unwarp/LensCoordinatesKernel.h):
// the same IEEE single-precision operations as FourFloats, on twice the lanes.
// Internal linkage: only the file compiled for AVX2 includes it.
#pragma once

#include <immintrin.h>

#include <cstdint>
#include <cstring>

namespace vistorb {
namespace {

struct EightFloats {
  static constexpr std::int32_t kCount = 8;
  __m256 v;
  static EightFloats All(float value) { return {_mm256_set1_ps(value)}; }
  static EightFloats Load(const float* from) { return {_mm256_loadu_ps(from)}; }
  void Store(float* to) const { _mm256_storeu_ps(to, v); }
  friend EightFloats operator+(EightFloats a, EightFloats b) { return {_mm256_add_ps(a.v, b.v)}; }
  friend EightFloats operator-(EightFloats a, EightFloats b) { return {_mm256_sub_ps(a.v, b.v)}; }
  friend EightFloats operator*(EightFloats a, EightFloats b) { return {_mm256_mul_ps(a.v, b.v)}; }
  friend EightFloats operator/(EightFloats a, EightFloats b) { return {_mm256_div_ps(a.v, b.v)}; }
  friend EightFloats Sqrt(EightFloats a) { return {_mm256_sqrt_ps(a.v)}; }
  friend EightFloats Min(EightFloats a, EightFloats b) { return {_mm256_min_ps(a.v, b.v)}; }
  friend EightFloats Max(EightFloats a, EightFloats b) { return {_mm256_max_ps(a.v, b.v)}; }
  friend EightFloats Abs(EightFloats a) { return {_mm256_andnot_ps(_mm256_set1_ps(-0.0f), a.v)}; }
  // All bits set where true (ordered, as SSE's comparisons are).
  friend EightFloats Greater(EightFloats a, EightFloats b) {
    return {_mm256_cmp_ps(a.v, b.v, _CMP_GT_OS)};
  }
  friend EightFloats AtLeast(EightFloats a, EightFloats b) {
    return {_mm256_cmp_ps(a.v, b.v, _CMP_GE_OS)};
  }
  friend EightFloats Both(EightFloats a, EightFloats b) { return {_mm256_and_ps(a.v, b.v)}; }
  friend EightFloats Choose(EightFloats mask, EightFloats ifTrue, EightFloats ifFalse) {
    return {_mm256_blendv_ps(ifFalse.v, ifTrue.v, mask.v)};
  }
  void StoreMask(std::uint8_t* to) const {
    const __m256i lanes = _mm256_castps_si256(v);
    const __m128i words =
        _mm_packs_epi32(_mm256_castsi256_si128(lanes), _mm256_extracti128_si256(lanes, 1));
    const __m128i bytes = _mm_and_si128(_mm_packs_epi16(words, words), _mm_set1_epi8(1));
    const long long eight = _mm_cvtsi128_si64(bytes);
    std::memcpy(to, &eight, sizeof eight);
  }
};

}  // namespace
}  // namespace vistorb
