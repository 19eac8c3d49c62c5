// SPDX-License-Identifier: GPL-3.0-or-later
// vistorb-sample: writes a synthetic 360-degree camera clip for tests, demos and
// benchmarks. Exit status 0 on success, 1 when the clip cannot be written, 2 for a
// usage error.
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "tools/SampleClip.h"

namespace {

constexpr int EXIT_WRITE_FAILED = 1;
constexpr int EXIT_USAGE = 2;

constexpr std::string_view USAGE = R"(Usage: vistorb-sample [OPTION]... -o OUTPUT
Writes a synthetic 360-degree camera clip: a bright lens disc on a dark surround,
with coloured sectors by angle, rings by radius and a marker that turns from frame
to frame, and an AAC tone. The container follows OUTPUT's extension (.mp4, .mkv, .avi).

  -o, --output PATH   the file to write (required)
      --size WxH      picture size in pixels, even numbers (default 320x240)
      --fps N         frames per second (default 30)
      --frames N      length in frames (default 10)
      --seconds S     length in seconds, instead of --frames
      --centre X,Y    lens centre in pixels (default: the picture's centre)
      --radius R      lens radius in pixels (default: half the shorter side)
      --no-lens       every frame dark, no lens
      --no-audio      no audio stream
      --mono          mono audio instead of stereo
      --full-range    full-range (yuvj420p) video
      --codec NAME    h264 (default), mpeg4 or mjpeg
  -h, --help          show this help and exit
      --version       show the version and exit
)";

// The project's one version, given by the build.
constexpr std::string_view VERSION = "vistorb-sample " VISTORB_VERSION R"(
Copyright (C) 2026 The Vistorb developers
License GPLv3+: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.
This is free software: you are free to change and redistribute it.
There is NO WARRANTY, to the extent permitted by law.
)";

struct UsageError {
  std::string text;
};

struct Command {
  bool help = false;
  bool version = false;
  std::string outputPath;
  vistorb::SampleClipOptions options;
};

template <typename Number>
std::optional<Number> ParseNumber(std::string_view text) {
  Number value{};
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

int PositiveInt(std::string_view option, std::string_view text) {
  std::optional<int> value = ParseNumber<int>(text);
  if (!value || *value <= 0) {
    throw UsageError{std::string(option) + " needs a positive whole number, not '" +
                     std::string(text) + "'"};
  }
  return *value;
}

// "AxB" or "A,B" with whole numbers on both sides.
std::pair<int, int> IntPair(std::string_view option, std::string_view text, char separator,
                            bool positive) {
  std::size_t split = text.find(separator);
  std::optional<int> first, second;
  if (split != std::string_view::npos) {
    first = ParseNumber<int>(text.substr(0, split));
    second = ParseNumber<int>(text.substr(split + 1));
  }
  int lowest = positive ? 1 : 0;
  if (!first || !second || *first < lowest || *second < lowest) {
    std::string shape = separator == 'x' ? "WxH" : "X,Y";
    throw UsageError{std::string(option) + " needs " + shape + ", not '" + std::string(text) + "'"};
  }
  return {*first, *second};
}

vistorb::SampleClipOptions::Codec CodecNamed(std::string_view text) {
  using Codec = vistorb::SampleClipOptions::Codec;
  if (text == "h264") return Codec::H264;
  if (text == "mpeg4") return Codec::Mpeg4;
  if (text == "mjpeg") return Codec::Mjpeg;
  throw UsageError{"--codec is h264, mpeg4 or mjpeg, not '" + std::string(text) + "'"};
}

Command ParseCommand(const std::vector<std::string_view>& arguments) {
  Command command;
  vistorb::SampleClipOptions& options = command.options;
  std::optional<int> frames;
  std::optional<double> seconds;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    std::string_view option = arguments[i];
    std::optional<std::string_view> attached;
    if (option.starts_with("--") && option.find('=') != std::string_view::npos) {
      attached = option.substr(option.find('=') + 1);
      option = option.substr(0, option.find('='));
    }
    auto value = [&]() -> std::string_view {
      if (attached) return *attached;
      if (i + 1 >= arguments.size()) throw UsageError{std::string(option) + " needs a value"};
      return arguments[++i];
    };
    auto flag = [&]() {
      if (attached) throw UsageError{std::string(option) + " takes no value"};
    };

    if (option == "-h" || option == "--help") {
      flag();
      command.help = true;
    } else if (option == "--version") {
      flag();
      command.version = true;
    } else if (option == "-o" || option == "--output") {
      command.outputPath = value();
      if (command.outputPath.empty()) throw UsageError{"the output path is empty"};
    } else if (option == "--size") {
      std::tie(options.width, options.height) = IntPair(option, value(), 'x', true);
      if (options.width % 2 != 0 || options.height % 2 != 0) {
        throw UsageError{"--size needs even numbers (the video is 4:2:0)"};
      }
    } else if (option == "--fps") {
      options.framesPerSecond = PositiveInt(option, value());
    } else if (option == "--frames") {
      frames = PositiveInt(option, value());
    } else if (option == "--seconds") {
      std::string_view text = value();
      seconds = ParseNumber<double>(text);
      if (!seconds || !std::isfinite(*seconds) || *seconds <= 0) {
        throw UsageError{"--seconds needs a positive number, not '" + std::string(text) + "'"};
      }
    } else if (option == "--centre" || option == "--center") {
      std::tie(options.lensCentreX, options.lensCentreY) = IntPair(option, value(), ',', false);
    } else if (option == "--radius") {
      options.lensRadius = PositiveInt(option, value());
    } else if (option == "--no-lens") {
      flag();
      options.lens = false;
    } else if (option == "--no-audio") {
      flag();
      options.audio = false;
    } else if (option == "--mono") {
      flag();
      options.audioChannels = 1;
    } else if (option == "--full-range") {
      flag();
      options.fullRange = true;
    } else if (option == "--codec") {
      options.codec = CodecNamed(value());
    } else {
      throw UsageError{"unknown option '" + std::string(arguments[i]) + "'"};
    }
  }
  if (command.help || command.version) return command;
  if (frames && seconds) throw UsageError{"give --frames or --seconds, not both"};
  if (seconds) {
    double count = std::round(*seconds * options.framesPerSecond);
    if (count < 1 || count > 1e9) throw UsageError{"--seconds gives no usable frame count"};
    options.frameCount = static_cast<int>(count);
  } else if (frames) {
    options.frameCount = *frames;
  }
  if (command.outputPath.empty()) throw UsageError{"no output file given (-o OUTPUT)"};
  return command;
}

}  // namespace

int main(int argc, char** argv) {
  Command command;
  try {
    command = ParseCommand(std::vector<std::string_view>(argv + 1, argv + argc));
  } catch (const UsageError& error) {
    std::cerr << "vistorb-sample: " << error.text << "\nTry 'vistorb-sample --help'.\n";
    return EXIT_USAGE;
  }
  if (command.help || command.version) {
    std::cout << (command.help ? USAGE : VERSION);
    return EXIT_SUCCESS;
  }
  if (std::string error = vistorb::WriteSampleClip(command.outputPath, command.options);
      !error.empty()) {
    std::cerr << "vistorb-sample: " << error << '\n';
    return EXIT_WRITE_FAILED;
  }
  return EXIT_SUCCESS;
}
