// SPDX-License-Identifier: GPL-3.0-or-later
// Four floats side by side, for the view table's per-pixel arithmetic: SSE on x86,
// plain floats elsewhere, with the same IEEE single-precision operations either way,
// so that a pixel comes out the same on any machine and wherever it lies in its row.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vistorb {

#if defined(__SSE2__)
struct Floats {
  __m128 v;
  static Floats All(float value) { return {_mm_set1_ps(value)}; }
  static Floats Load(const float* from) { return {_mm_loadu_ps(from)}; }
  void Store(float* to) const { _mm_storeu_ps(to, v); }
  friend Floats operator+(Floats a, Floats b) { return {_mm_add_ps(a.v, b.v)}; }
  friend Floats operator-(Floats a, Floats b) { return {_mm_sub_ps(a.v, b.v)}; }
  friend Floats operator*(Floats a, Floats b) { return {_mm_mul_ps(a.v, b.v)}; }
  friend Floats operator/(Floats a, Floats b) { return {_mm_div_ps(a.v, b.v)}; }
  friend Floats Sqrt(Floats a) { return {_mm_sqrt_ps(a.v)}; }
  friend Floats Min(Floats a, Floats b) { return {_mm_min_ps(a.v, b.v)}; }
  friend Floats Max(Floats a, Floats b) { return {_mm_max_ps(a.v, b.v)}; }
  friend Floats Abs(Floats a) { return {_mm_andnot_ps(_mm_set1_ps(-0.0f), a.v)}; }
  // All bits set where true.
  friend Floats Greater(Floats a, Floats b) { return {_mm_cmpgt_ps(a.v, b.v)}; }
  friend Floats AtLeast(Floats a, Floats b) { return {_mm_cmpge_ps(a.v, b.v)}; }
  friend Floats Both(Floats a, Floats b) { return {_mm_and_ps(a.v, b.v)}; }
  friend Floats Choose(Floats mask, Floats ifTrue, Floats ifFalse) {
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
struct Floats {
  float v[4];
  static Floats All(float value) { return {{value, value, value, value}}; }
  static Floats Load(const float* from) { return {{from[0], from[1], from[2], from[3]}}; }
  void Store(float* to) const { std::memcpy(to, v, sizeof v); }
  template <typename Operation>
  static Floats Each(Floats a, Floats b, Operation operation) {
    Floats result;
    for (int lane = 0; lane < 4; ++lane) result.v[lane] = operation(a.v[lane], b.v[lane]);
    return result;
  }
  friend Floats operator+(Floats a, Floats b) {
    return Each(a, b, [](float x, float y) { return x + y; });
  }
  friend Floats operator-(Floats a, Floats b) {
    return Each(a, b, [](float x, float y) { return x - y; });
  }
  friend Floats operator*(Floats a, Floats b) {
    return Each(a, b, [](float x, float y) { return x * y; });
  }
  friend Floats operator/(Floats a, Floats b) {
    return Each(a, b, [](float x, float y) { return x / y; });
  }
  friend Floats Sqrt(Floats a) {
    return Each(a, a, [](float x, float) { return std::sqrt(x); });
  }
  friend Floats Min(Floats a, Floats b) {
    return Each(a, b, [](float x, float y) { return x < y ? x : y; });
  }
  friend Floats Max(Floats a, Floats b) {
    return Each(a, b, [](float x, float y) { return x > y ? x : y; });
  }
  friend Floats Abs(Floats a) {
    return Each(a, a, [](float x, float) { return std::fabs(x); });
  }
  static float Mask(bool on) { return on ? std::bit_cast<float>(~0u) : 0.0f; }
  friend Floats Greater(Floats a, Floats b) {
    return Each(a, b, [](float x, float y) { return Mask(x > y); });
  }
  friend Floats AtLeast(Floats a, Floats b) {
    return Each(a, b, [](float x, float y) { return Mask(x >= y); });
  }
  friend Floats Both(Floats a, Floats b) {
    return Each(a, b, [](float x, float y) {
      return Mask(std::bit_cast<std::uint32_t>(x) != 0 && std::bit_cast<std::uint32_t>(y) != 0);
    });
  }
  friend Floats Choose(Floats mask, Floats ifTrue, Floats ifFalse) {
    Floats result;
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

// atan(a) for 0 <= a <= 1, within 2.5e-7 radians: an odd polynomial fitted to the
// least maximum error. Branch-free, four pixels at once: a moving view's table is
// made again for every picture.
inline Floats AtanOfUnit(Floats a) {
  const Floats a2 = a * a;
  Floats sum = Floats::All(0.00681180f);
  sum = Floats::All(-0.03360427f) + a2 * sum;
  sum = Floats::All(0.07962374f) + a2 * sum;
  sum = Floats::All(-0.13233347f) + a2 * sum;
  sum = Floats::All(0.19807818f) + a2 * sum;
  sum = Floats::All(-0.33317368f) + a2 * sum;
  sum = Floats::All(0.99999611f) + a2 * sum;
  return a * sum;
}

}  // namespace vistorb
