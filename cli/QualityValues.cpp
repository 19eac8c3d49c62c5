#include "cli/QualityValues.h"

#include <array>
#include <charconv>
#include <cmath>

namespace vistorb::cli {
namespace {

constexpr double kHighestCrf = 51.0;
// The encoders take the rate in whole kilobits, as a 32-bit number.
constexpr double kLowestBitRate = 1000.0;
constexpr double kHighestBitRate = 2147483647.0 * 1000.0;

constexpr std::array<std::string_view, 9> kPresets = {
    "ultrafast", "superfast", "veryfast", "faster", "fast", "medium", "slow", "slower", "veryslow",
};

std::optional<double> ParseDecimal(std::string_view text) {
  double value = 0.0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
      !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

std::string Quoted(std::string_view value) { return "'" + std::string(value) + "'"; }

}  // namespace

std::string ReadLens(std::string_view value, LensPlacement& lens) {
  const std::string problem =
      "--lens needs X,Y,R (the lens centre and radius in pixels of the input picture) or "
      "fit, not " +
      Quoted(value);
  if (value == "fit") {
    lens = LensPlacement{.mode = LensPlacement::Mode::Fit};
    return {};
  }
  const std::size_t firstComma = value.find(',');
  const std::size_t secondComma =
      firstComma == std::string_view::npos ? firstComma : value.find(',', firstComma + 1);
  if (secondComma == std::string_view::npos) return problem;
  const std::optional<double> x = ParseDecimal(value.substr(0, firstComma));
  const std::optional<double> y =
      ParseDecimal(value.substr(firstComma + 1, secondComma - firstComma - 1));
  const std::optional<double> radius = ParseDecimal(value.substr(secondComma + 1));
  if (!x || !y || !radius || *x < 0.0 || *y < 0.0) return problem;
  // Made a whole number, as the lens square's half side.
  if (std::round(*radius) < 1.0)
    return "--lens needs a radius of at least 1 pixel, not " +
           Quoted(value.substr(secondComma + 1));
  lens = LensPlacement{
      .mode = LensPlacement::Mode::Manual, .centreX = *x, .centreY = *y, .radius = *radius};
  return {};
}

std::string ReadCrf(std::string_view value, std::optional<double>& crf) {
  const std::optional<double> quality = ParseDecimal(value);
  if (!quality || *quality < 0.0 || *quality > kHighestCrf) {
    return "--crf needs a number from 0 (best) to 51, not " + Quoted(value);
  }
  crf = quality;
  return {};
}

std::string ReadBitRate(std::string_view value, std::int64_t& bitRate) {
  const std::string problem =
      "--bitrate needs bits per second from 1k, such as 8000k or 20M, not " + Quoted(value);
  std::string_view number = value;
  double unit = 1.0;
  if (!number.empty()) {
    switch (number.back()) {
      case 'k':
      case 'K':
        unit = 1e3;
        break;
      case 'M':
        unit = 1e6;
        break;
      case 'G':
        unit = 1e9;
        break;
      default:
        break;
    }
    if (unit != 1.0) number.remove_suffix(1);
  }
  const std::optional<double> rate = ParseDecimal(number);
  if (!rate) return problem;
  const double bits = std::round(*rate * unit);
  if (bits < kLowestBitRate || bits > kHighestBitRate) return problem;
  bitRate = static_cast<std::int64_t>(bits);
  return {};
}

std::string ReadPreset(std::string_view value, std::string& preset) {
  for (std::string_view known : kPresets) {
    if (value == known) {
      preset = value;
      return {};
    }
  }
  return "--preset needs one of ultrafast, superfast, veryfast, faster, fast, medium, slow, "
         "slower, veryslow, not " +
         Quoted(value);
}

std::string ReadCodec(std::string_view value, VideoCodec& codec) {
  if (value == "h264") {
    codec = VideoCodec::H264;
  } else if (value == "hevc") {
    codec = VideoCodec::Hevc;
  } else {
    return "--codec needs h264 or hevc, not " + Quoted(value);
  }
  return {};
}

}  // namespace vistorb::cli
