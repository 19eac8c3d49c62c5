// SPDX-License-Identifier: GPL-3.0-or-later
// Four floats side by side, for LensCoordinates (unwarp/LensCoordinatesKernel.h): SSE
// on x86, plain floats elsewhere, with the same IEEE single-precision operations.
// Internal linkage: only the file of this width includes it.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vistorb {
namespace {

#if defined(__SSE2__)
struct FourFloats {
  static constexpr std::int32_t kCount = 4;
  __m128 v;
  static FourFloats All(float value) { return {_mm_set1_ps(value)}; }
  static FourFloats Load(const float* from) { return {_mm_loadu_ps(from)}; }
  void Store(float* to) const { _mm_storeu_ps(to, v); }
  friend FourFloats operator+(FourFloats a, FourFloats b) { return {_mm_add_ps(a.v, b.v)}; }
  friend FourFloats operator-(FourFloats a, FourFloats b) { return {_mm_sub_ps(a.v, b.v)}; }
  friend FourFloats operator*(FourFloats a, FourFloats b) { return {_mm_mul_ps(a.v, b.v)}; }
  friend FourFloats operator/(FourFloats a, FourFloats b) { return {_mm_div_ps(a.v, b.v)}; }
  friend FourFloats Sqrt(FourFloats a) { return {_mm_sqrt_ps(a.v)}; }
  friend FourFloats Min(FourFloats a, FourFloats b) { return {_mm_min_ps(a.v, b.v)}; }
  friend FourFloats Max(FourFloats a, FourFloats b) { return {_mm_max_ps(a.v, b.v)}; }
  friend FourFloats Abs(FourFloats a) { return {_mm_andnot_ps(_mm_set1_ps(-0.0f), a.v)}; }
  // All bits set where true.
  friend FourFloats Greater(FourFloats a, FourFloats b) { return {_mm_cmpgt_ps(a.v, b.v)}; }
  friend FourFloats AtLeast(FourFloats a, FourFloats b) { return {_mm_cmpge_ps(a.v, b.v)}; }
  friend FourFloats Both(FourFloats a, FourFloats b) { return {_mm_and_ps(a.v, b.v)}; }
  friend FourFloats Choose(FourFloats mask, FourFloats ifTrue, FourFloats ifFalse) {
    return {_mm_or_ps(_mm_and_ps(mask.v, ifTrue.v), _mm_andnot_ps(mask.v, ifFalse.v))};
  }
  void StoreMask(std::uint8_t* to) const {
    const __m128i words = _mm_packs_epi32(_mm_castps_si128(v), _mm_castps_si128(v));
    const __m128i bytes = _mm_and_si128(_mm_packs_epi16(words, words), _mm_set1_epi8(1));
    const int four = _mm_cvtsi128_si32(bytes);
    std::memcpy(to, &four, sizeof four);
  }
};
#else
struct FourFloats {
  static constexpr std::int32_t kCount = 4;
  float v[4];
  static FourFloats All(float value) { return {{value, value, value, value}}; }
  static FourFloats Load(const float* from) { return {{from[0], from[1], from[2], from[3]}}; }
  void Store(float* to) const { std::memcpy(to, v, sizeof v); }
  template <typename Operation>
  static FourFloats Each(FourFloats a, FourFloats b, Operation operation) {
    FourFloats result;
    for (int lane = 0; lane < 4; ++lane) result.v[lane] = operation(a.v[lane], b.v[lane]);
    return result;
  }
  friend FourFloats operator+(FourFloats a, FourFloats b) {
    return Each(a, b, [](float x, float y) { return x + y; });
  }
  friend FourFloats operator-(FourFloats a, FourFloats b) {
    return Each(a, b, [](float x, float y) { return x - y; });
  }
  friend FourFloats operator*(FourFloats a, FourFloats b) {
    return Each(a, b, [](float x, float y) { return x * y; });
  }
  friend FourFloats operator/(FourFloats a, FourFloats b) {
    return Each(a, b, [](float x, float y) { return x / y; });
  }
  friend FourFloats Sqrt(FourFloats a) {
    return Each(a, a, [](float x, float) { return std::sqrt(x); });
  }
  friend FourFloats Min(FourFloats a, FourFloats b) {
    return Each(a, b, [](float x, float y) { return x < y ? x : y; });
  }
  friend FourFloats Max(FourFloats a, FourFloats b) {
    return Each(a, b, [](float x, float y) { return x > y ? x : y; });
  }
  friend FourFloats Abs(FourFloats a) {
    return Each(a, a, [](float x, float) { return std::fabs(x); });
  }
  static float Mask(bool on) { return on ? std::bit_cast<float>(~0u) : 0.0f; }
  friend FourFloats Greater(FourFloats a, FourFloats b) {
    return Each(a, b, [](float x, float y) { return Mask(x > y); });
  }
  friend FourFloats AtLeast(FourFloats a, FourFloats b) {
    return Each(a, b, [](float x, float y) { return Mask(x >= y); });
  }
  friend FourFloats Both(FourFloats a, FourFloats b) {
    return Each(a, b, [](float x, float y) {
      return Mask(std::bit_cast<std::uint32_t>(x) != 0 && std::bit_cast<std::uint32_t>(y) != 0);
    });
  }
  friend FourFloats Choose(FourFloats mask, FourFloats ifTrue, FourFloats ifFalse) {
    FourFloats result;
    for (int lane = 0; lane < 4; ++lane) {
      result.v[lane] =
          std::bit_cast<std::uint32_t>(mask.v[lane]) != 0 ? ifTrue.v[lane] : ifFalse.v[lane];
    }
    return result;
  }
  void StoreMask(std::uint8_t* to) const {
    for (int lane = 0; lane < 4; ++lane) to[lane] = std::bit_cast<std::uint32_t>(v[lane]) != 0;
  }
};
#endif

}  // namespace
}  // namespace vistorb
