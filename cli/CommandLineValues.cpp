// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/CommandLineValues.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "settings/ConversionSettings.h"

namespace vistorb::cli {
namespace {

// Digits, and for the last field of a time a decimal fraction.
bool TimeField(std::string_view text, bool fraction) {
  const std::size_t point = fraction ? text.find('.') : std::string_view::npos;
  const std::string_view whole = text.substr(0, point);
  const auto digits = [](std::string_view part) {
    return std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  return !whole.empty() && digits(whole) &&
         (point == std::string_view::npos || digits(text.substr(point + 1)));
}

struct ToneMapName {
  std::string_view name;
  ToneMapCurve curve;
};
constexpr ToneMapName kToneMapCurves[] = {{"hable", ToneMapCurve::Hable},
                                          {"mobius", ToneMapCurve::Mobius},
                                          {"reinhard", ToneMapCurve::Reinhard},
                                          {"clip", ToneMapCurve::Clip}};

}  // namespace

std::optional<float> ParseMode(std::string_view text) {
  if (text == "cylinder") return 0.0f;
  if (text == "panorama") return PANORAMA_MODE_VALUE;
  const std::optional<float> ratio = ParseNumber<float>(text);
  if (!ratio || !std::isfinite(*ratio) || *ratio <= 0.0f) return std::nullopt;
  return ratio;
}

std::optional<LensChoice> ParseLens(std::string_view text) {
  LensChoice lens;
  if (text == "fit") {
    lens.kind = LensChoice::Kind::Fit;
    return lens;
  }
  double values[3] = {};
  for (int index = 0; index < 3; ++index) {
    const std::size_t comma = index < 2 ? text.find(',') : text.size();
    if (comma == std::string_view::npos) return std::nullopt;
    const std::optional<double> value = ParseNumber<double>(text.substr(0, comma));
    if (!value || !std::isfinite(*value) || std::fabs(*value) > 1e6) return std::nullopt;
    values[index] = *value;
    text.remove_prefix(std::min(comma + 1, text.size()));
  }
  const long centreX = std::lround(values[0]);
  const long centreY = std::lround(values[1]);
  const long radius = std::lround(values[2]);
  if (radius < 1) return std::nullopt;
  lens.kind = LensChoice::Kind::Given;
  lens.square = cv::Rect(static_cast<int>(centreX - radius), static_cast<int>(centreY - radius),
                         static_cast<int>(2 * radius), static_cast<int>(2 * radius));
  return lens;
}

std::optional<double> ParseTime(std::string_view text) {
  std::vector<std::string_view> fields;
  for (std::size_t begin = 0;;) {
    const std::size_t colon = text.find(':', begin);
    fields.push_back(text.substr(begin, colon - begin));
    if (colon == std::string_view::npos) break;
    begin = colon + 1;
  }
  if (fields.size() > 3) return std::nullopt;
  double seconds = 0.0;
  for (std::size_t index = 0; index < fields.size(); ++index) {
    const bool last = index + 1 == fields.size();
    if (!TimeField(fields[index], last)) return std::nullopt;
    const std::optional<double> value = ParseNumber<double>(fields[index]);
    const bool clockPart = fields.size() > 1 && (last || index > 0);
    if (!value || (clockPart && *value >= 60.0)) return std::nullopt;
    seconds = seconds * 60.0 + *value;
  }
  // Beyond a year of video is a slip of the keyboard.
  if (seconds > 366.0 * 24 * 3600) return std::nullopt;
  return seconds;
}

std::optional<std::int64_t> ParseBitRate(std::string_view text) {
  double unit = 1.0;
  if (!text.empty() && (text.back() == 'k' || text.back() == 'K')) unit = 1e3;
  if (!text.empty() && text.back() == 'M') unit = 1e6;
  if (!text.empty() && text.back() == 'G') unit = 1e9;
  if (unit > 1.0) text.remove_suffix(1);
  const std::optional<double> value = ParseNumber<double>(text);
  if (!value || !std::isfinite(*value) || *value * unit < 1000.0 || *value * unit > 1e12) {
    return std::nullopt;
  }
  return static_cast<std::int64_t>(std::llround(*value * unit));
}

std::optional<PictureSize> ParseSize(std::string_view text) {
  const std::size_t by = text.find('x');
  if (by == std::string_view::npos) return std::nullopt;
  const std::optional<int> width = ParseNumber<int>(text.substr(0, by));
  const std::optional<int> height = ParseNumber<int>(text.substr(by + 1));
  const auto fits = [](const std::optional<int>& side) {
    return side && *side >= 2 && *side <= kWidestFlatView && *side % 2 == 0;
  };
  if (!fits(width) || !fits(height)) return std::nullopt;
  return PictureSize{*width, *height};
}

std::optional<double> ParseDegrees(std::string_view text) {
  const std::optional<double> degrees = ParseNumber<double>(text);
  if (!degrees || !std::isfinite(*degrees) || std::fabs(*degrees) > 1e6) return std::nullopt;
  return degrees;
}

std::optional<ToneMapCurve> ParseToneMap(std::string_view text) {
  for (const ToneMapName& entry : kToneMapCurves) {
    if (entry.name == text) return entry.curve;
  }
  return std::nullopt;
}

}  // namespace vistorb::cli
