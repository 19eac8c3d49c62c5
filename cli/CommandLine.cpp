#include "cli/CommandLine.h"

#include <charconv>
#include <cmath>

#include "settings/ConversionSettings.h"

namespace vistorb::cli {
namespace {

constexpr std::string_view kSynopsis =
    "Usage: vistorb-convert [--mode cylinder|panorama|RATIO] [--compress-width]\n"
    "                       [-o OUTPUT | -d DIR] [-y] [--threads N] [--quiet] INPUT...\n";

constexpr std::string_view kUsage =
    "Usage: vistorb-convert [--mode cylinder|panorama|RATIO] [--compress-width]\n"
    "                       [-o OUTPUT | -d DIR] [-y] [--threads N] [--quiet] INPUT...\n"
    "Unwraps 360-degree camera videos into spherical MP4 files: H.264 video with\n"
    "the audio copied and the spherical-video metadata that 360-degree players read.\n"
    "\n"
    "  --mode MODE        cylinder (the default), panorama, or a positive ratio that\n"
    "                     sets the canvas height, as config.ini can hold it\n"
    "  --compress-width   halve the output width\n"
    "  -o, --output FILE  the output of one input (default Vistorb.mp4)\n"
    "  -d, --output-dir DIR\n"
    "                     for one or several inputs: each written into DIR as its\n"
    "                     own name with \"-360.mp4\" (clip.mov -> DIR/clip-360.mp4)\n"
    "  -y, --overwrite    replace an output that exists (never anything but a\n"
    "                     regular file, never an input)\n"
    "  --threads N        encoder threads (default 1; 0 uses every core)\n"
    "  --sampling nearest|linear\n"
    "                     how the lens picture is read: the nearest pixel (the\n"
    "                     default, as in the window) or bilinear\n"
    "  -q, --quiet        show only errors\n"
    "  -h, --help         show this help and exit\n"
    "  --version          show the version and exit\n"
    "\n"
    "Progress and messages go to standard error. Exit status: 0 when every input\n"
    "was converted, 1 when any failed or its output was refused, 2 for a usage\n"
    "error, 128 + the signal's number when stopped by SIGINT (130), SIGTERM, SIGHUP\n"
    "or SIGQUIT. A second signal ends the program at once.\n";

template <typename Number>
std::optional<Number> ParseNumber(std::string_view text) {
  Number value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<float> ParseMode(std::string_view text) {
  if (text == "cylinder") return 0.0f;
  if (text == "panorama") return PANORAMA_MODE_VALUE;
  const std::optional<float> ratio = ParseNumber<float>(text);
  if (!ratio || !std::isfinite(*ratio) || *ratio <= 0.0f) return std::nullopt;
  return ratio;
}

// Reads the arguments one by one; options take their value as the next argument
// or after "=" (long options) or attached (short options).
class Parser {
 public:
  explicit Parser(const std::vector<std::string>& arguments) : arguments_(arguments) {}

  ParsedCommandLine Parse() {
    bool optionsEnded = false;
    for (index_ = 0; index_ < arguments_.size() && error_.empty(); ++index_) {
      const std::string& argument = arguments_[index_];
      if (optionsEnded || argument == "-" || !argument.starts_with("-")) {
        command_.inputs.push_back(argument);
      } else if (argument == "--") {
        optionsEnded = true;
      } else {
        ParseOption(argument);
      }
    }
    if (error_.empty()) CheckCombination();
    if (!error_.empty()) return {std::nullopt, error_};
    return {command_, {}};
  }

 private:
  void ParseOption(const std::string& argument) {
    std::string name = argument;
    std::optional<std::string> attached;
    if (argument.starts_with("--")) {
      const std::size_t equals = argument.find('=');
      if (equals != std::string::npos) {
        name = argument.substr(0, equals);
        attached = argument.substr(equals + 1);
      }
    } else if (argument.size() > 2) {
      name = argument.substr(0, 2);
      attached = argument.substr(2);
    }

    if (name == "--help" || name == "-h") {
      command_.help = NoValue(name, attached);
    } else if (name == "--version") {
      command_.version = NoValue(name, attached);
    } else if (name == "--compress-width") {
      command_.compressWidth = NoValue(name, attached);
    } else if (name == "--quiet" || name == "-q") {
      command_.quiet = NoValue(name, attached);
    } else if (name == "--overwrite" || name == "-y") {
      command_.overwrite = NoValue(name, attached);
    } else if (name == "--mode") {
      const std::string value = Value(name, attached);
      const std::optional<float> mode = ParseMode(value);
      if (mode) {
        command_.projectionMode = *mode;
      } else if (error_.empty()) {
        error_ = "--mode needs cylinder, panorama or a positive number, not '" + value + "'";
      }
    } else if (name == "--output" || name == "-o") {
      command_.outputFile = NonEmptyValue(name, attached);
    } else if (name == "--output-dir" || name == "-d") {
      command_.outputFolder = NonEmptyValue(name, attached);
    } else if (name == "--sampling") {
      const std::string value = Value(name, attached);
      if (value == "nearest" || value == "linear") {
        command_.linearSampling = value == "linear";
      } else if (error_.empty()) {
        error_ = "--sampling needs nearest or linear, not '" + value + "'";
      }
    } else if (name == "--threads") {
      const std::string value = Value(name, attached);
      const std::optional<int> threads = ParseNumber<int>(value);
      if (threads && *threads >= 0) {
        command_.encoderThreads = *threads;
      } else if (error_.empty()) {
        error_ = "--threads needs a whole number of 0 or more, not '" + value + "'";
      }
    } else {
      error_ = "unknown option '" + argument + "'";
    }
  }

  bool NoValue(const std::string& name, const std::optional<std::string>& attached) {
    if (attached) error_ = name + " takes no value";
    return true;
  }

  std::string Value(const std::string& name, const std::optional<std::string>& attached) {
    if (attached) return *attached;
    if (index_ + 1 >= arguments_.size()) {
      error_ = name + " needs a value";
      return {};
    }
    return arguments_[++index_];
  }

  std::string NonEmptyValue(const std::string& name, const std::optional<std::string>& attached) {
    std::string value = Value(name, attached);
    if (value.empty() && error_.empty()) error_ = name + " needs a non-empty path";
    return value;
  }

  void CheckCombination() {
    if (command_.help || command_.version) return;
    if (command_.inputs.empty()) {
      error_ = "no input file";
    } else if (!command_.outputFile.empty() && !command_.outputFolder.empty()) {
      error_ = "-o and -d cannot be used together";
    } else if (command_.inputs.size() > 1 && command_.outputFolder.empty()) {
      error_ = "several inputs need -d DIR for their outputs";
    }
  }

  const std::vector<std::string>& arguments_;
  std::size_t index_ = 0;
  ConvertCommand command_;
  std::string error_;
};

}  // namespace

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  return Parser(arguments).Parse();
}

std::string_view UsageText() { return kUsage; }

std::string_view UsageSynopsis() { return kSynopsis; }

}  // namespace vistorb::cli
