// SPDX-License-Identifier: GPL-3.0-or-later
// The options of vistorb-convert and how they are read (getopt_long: "--opt=value",
// unambiguous abbreviations of long options, bundled short options, "--" ending
// the options). No input or output.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vistorb::cli {

// --lens: detected as in the window, fitted to the bright region, or given.
struct LensOption {
  enum class Kind { Detect, Fit, Given };
  Kind kind = Kind::Detect;
  // Given: the centre and radius in pixels of the input picture, whole numbers.
  long centreX = 0;
  long centreY = 0;
  long radius = 0;
  std::string text;  // as the user wrote it, for messages
};

// The video encoder: each left as it is keeps the window's parameters.
struct EncoderOption {
  bool hevc = false;              // --codec hevc
  double constantQuality = -1.0;  // --crf; below 0: not given
  std::int64_t bitRate = 0;       // --bitrate in bits per second; 0: not given
  std::string preset;             // --preset; empty: not given
};

struct ConvertCommand {
  bool help = false;
  bool version = false;
  float projectionMode = 0.0f;  // Cylinder
  bool compressWidth = false;
  std::string outputFile;       // -o; empty when not given
  std::string outputFolder;     // -d; empty when not given
  bool overwrite = false;       // -y: an output that exists is replaced
  int encoderThreads = 1;       // 0: every core
  bool linearSampling = false;  // --sampling linear; nearest as in the window
  int jobs = 1;                 // conversions at once
  bool quiet = false;
  bool verbose = false;  // the library's own log too
  LensOption lens;
  EncoderOption encoder;
  std::string previewFile;  // --preview: a PNG instead of a conversion
  std::vector<std::string> inputs;
};

struct ParsedCommandLine {
  std::optional<ConvertCommand> command;  // empty on a usage error
  std::string error;                      // what is wrong, for the user
};

// The arguments after the program name. Not reentrant: getopt_long keeps its
// state in globals.
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// The full help text (--help).
std::string_view UsageText();
// The first line of the help, shown after a usage error.
std::string_view UsageSynopsis();

}  // namespace vistorb::cli
