// SPDX-License-Identifier: GPL-3.0-or-later
// The readers of vistorb-convert's option values: a text in, the value or nothing
// out; what to tell the user is the option table's. Numbers are read with
// std::from_chars, so the locale never changes what a value means.
#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>

#include "common/TranscodeOptions.h"

namespace vistorb::cli {

// The whole text as one number, else nothing.
template <typename Number>
std::optional<Number> ParseNumber(std::string_view text) {
  Number value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// "cylinder" (0), "panorama", or a positive finite ratio: a projectionMode.
std::optional<float> ParseMode(std::string_view text);

// "X,Y,R" in pixels, each a number (rounded to a whole one), the radius above 0: the
// square (X - R, Y - R, 2R, 2R). "fit": the bright region's own square.
std::optional<LensChoice> ParseLens(std::string_view text);

// Seconds ("90", "2.5") or [HH:]MM:SS[.frac] ("1:30", "01:02:03.5"), the minutes
// and seconds of a clock time below 60, at most a year.
std::optional<double> ParseTime(std::string_view text);

// "20M", "8000k", "1.5G" or plain bits per second, from 1000 to 10^12.
std::optional<std::int64_t> ParseBitRate(std::string_view text);

// "WxH": a flat view's picture, both even, from 2 to kWidestFlatView.
struct PictureSize {
  int width = 0;
  int height = 0;
};
inline constexpr int kWidestFlatView = 16384;
std::optional<PictureSize> ParseSize(std::string_view text);

// Degrees of a turn: a finite number, at most a million either way.
std::optional<double> ParseDegrees(std::string_view text);

// "hable", "mobius", "reinhard" or "clip".
std::optional<ToneMapCurve> ParseToneMap(std::string_view text);

// The encoder's presets, fastest first: what --preset takes.
inline constexpr std::string_view kPresets[] = {
    "ultrafast", "superfast", "veryfast", "faster", "fast", "medium", "slow", "slower", "veryslow"};

}  // namespace vistorb::cli
