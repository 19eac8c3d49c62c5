// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/CommandLine.h"

#include <getopt.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>

#include "settings/ConversionSettings.h"

namespace vistorb::cli {
namespace {

constexpr std::string_view kSynopsis = "Usage: vistorb-convert [OPTION]... INPUT...\n";

constexpr std::string_view kUsage =
    "Usage: vistorb-convert [OPTION]... INPUT...\n"
    "Unwraps 360-degree camera videos into spherical MP4 files: H.264 (or HEVC)\n"
    "video, the other streams copied or converted for MP4, and the spherical-video\n"
    "metadata that 360-degree players read.\n"
    "An INPUT that is a folder stands for the videos directly inside it.\n"
    "\n"
    "  --mode MODE          cylinder (the default), panorama, or a positive ratio\n"
    "                       that sets the canvas height, as config.ini can hold it\n"
    "  --compress-width     halve the output width\n"
    "  -o, --output FILE    the output of one input (default Vistorb.mp4)\n"
    "  -d, --output-dir DIR\n"
    "                       for one or several inputs: each written into DIR as its\n"
    "                       own name with \"-360.mp4\" (clip.mov -> DIR/clip-360.mp4);\n"
    "                       DIR and its parents are made when missing\n"
    "  -y, --overwrite      replace an output that exists (never anything but a\n"
    "                       regular file, never an input)\n"
    "  -j, --jobs N         convert N inputs at once (default 1)\n"
    "  --threads N          encoder threads of each conversion (default 1; 0 uses\n"
    "                       every core)\n"
    "  --sampling MODE      nearest (the default, as in the window) or linear:\n"
    "                       the lens picture read bilinearly, smoother rings\n"
    "  --lens X,Y,R         the lens centre and radius in pixels of the input\n"
    "                       picture, instead of finding it\n"
    "  --lens fit           find the lens without pulling its centre toward the\n"
    "                       picture's centre (for a lens mounted off-centre)\n"
    "  --preview FILE.png   write the first picture with the lens drawn on it,\n"
    "                       above its unwrapped canvas, and no video\n"
    "  --crf N              constant quality (0 to 51, lower is better) instead of\n"
    "                       the input's bit rate\n"
    "  --bitrate RATE       video bit rate in bits per second (20M, 8000k, 5000000)\n"
    "  --preset NAME        encoder preset: ultrafast, superfast, veryfast, faster,\n"
    "                       fast, medium, slow, slower, veryslow\n"
    "  --codec CODEC        h264 (the default) or hevc\n"
    "  -q, --quiet          show only errors\n"
    "  -v, --verbose        show the media libraries' own log as well\n"
    "  -h, --help           show this help and exit\n"
    "  --version            show the version and exit\n"
    "\n"
    "Progress and messages go to standard error. Exit status: 0 when every input\n"
    "was converted, 1 when any failed or its output was refused, 2 for a usage\n"
    "error, 128 + the signal's number when stopped by SIGINT (130), SIGTERM, SIGHUP\n"
    "or SIGQUIT. A second signal ends the program at once.\n";

// Values of the options that have no short form.
enum LongOnly : int {
  kMode = 256,
  kCompressWidth,
  kThreads,
  kVersion,
  kLens,
  kPreview,
  kCrf,
  kBitrate,
  kPreset,
  kCodec,
  kSampling,
};

constexpr option kOptions[] = {
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, kVersion},
    {"mode", required_argument, nullptr, kMode},
    {"compress-width", no_argument, nullptr, kCompressWidth},
    {"output", required_argument, nullptr, 'o'},
    {"output-dir", required_argument, nullptr, 'd'},
    {"jobs", required_argument, nullptr, 'j'},
    {"threads", required_argument, nullptr, kThreads},
    {"quiet", no_argument, nullptr, 'q'},
    {"verbose", no_argument, nullptr, 'v'},
    {"overwrite", no_argument, nullptr, 'y'},
    {"lens", required_argument, nullptr, kLens},
    {"preview", required_argument, nullptr, kPreview},
    {"crf", required_argument, nullptr, kCrf},
    {"bitrate", required_argument, nullptr, kBitrate},
    {"preset", required_argument, nullptr, kPreset},
    {"codec", required_argument, nullptr, kCodec},
    {"sampling", required_argument, nullptr, kSampling},
    {nullptr, 0, nullptr, 0},
};
// The leading ':' makes a missing value its own case.
constexpr const char* kShortOptions = ":ho:d:j:qvy";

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

constexpr std::string_view kPresets[] = {"ultrafast", "superfast", "veryfast", "faster",  "fast",
                                         "medium",    "slow",      "slower",   "veryslow"};

// "X,Y,R" in pixels, each a number (rounded to a whole one); the radius above 0.
std::optional<LensOption> ParseLens(std::string_view text) {
  LensOption lens;
  lens.text = text;
  if (text == "fit") {
    lens.kind = LensOption::Kind::Fit;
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
  lens.kind = LensOption::Kind::Given;
  lens.centreX = std::lround(values[0]);
  lens.centreY = std::lround(values[1]);
  lens.radius = std::lround(values[2]);
  if (lens.radius < 1) return std::nullopt;
  return lens;
}

// "20M", "8000k", "1.5G" or plain bits per second.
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

const option* OptionOfValue(int value) {
  for (const option& entry : kOptions) {
    if (entry.name != nullptr && entry.val == value) return &entry;
  }
  return nullptr;
}

// "--output" or "-o", as the user wrote it.
std::string OptionName(int value, std::string_view written) {
  const option* entry = OptionOfValue(value);
  if (written.starts_with("--") && entry != nullptr) return std::string("--") + entry->name;
  if (value < 256) return std::string("-") + static_cast<char>(value);
  return entry != nullptr ? std::string("--") + entry->name : std::string(written);
}

// A long option getopt_long did not take: unknown, or an abbreviation of several.
std::string UnknownLongOption(std::string_view written) {
  const std::string_view name = written.substr(2, written.find('=') - 2);
  std::string candidates;
  int count = 0;
  for (const option& entry : kOptions) {
    if (entry.name != nullptr && std::string_view(entry.name).starts_with(name)) {
      candidates += std::string(" --") + entry.name;
      ++count;
    }
  }
  if (count > 1)
    return "option '" + std::string(written) + "' is ambiguous; possibilities:" + candidates;
  return "unknown option '" + std::string(written) + "'";
}

class Parser {
 public:
  explicit Parser(const std::vector<std::string>& arguments) {
    storage_.push_back("vistorb-convert");
    storage_.insert(storage_.end(), arguments.begin(), arguments.end());
    for (std::string& argument : storage_) argv_.push_back(argument.data());
    argv_.push_back(nullptr);
  }

  ParsedCommandLine Parse() {
    const int argc = static_cast<int>(storage_.size());
    opterr = 0;  // our own texts
    optind = 0;  // a fresh start of glibc's scan, also on a second parse
    int value = 0;
    while (error_.empty() &&
           (value = getopt_long(argc, argv_.data(), kShortOptions, kOptions, nullptr)) != -1) {
      HandleOption(value);
    }
    if (error_.empty()) {
      // getopt_long has moved the inputs behind the options in argv_.
      command_.inputs.assign(argv_.begin() + optind, argv_.end() - 1);
      CheckInputs();
    }
    if (!error_.empty()) return {std::nullopt, error_};
    return {command_, {}};
  }

 private:
  // The argument getopt_long looked at last (a whole argument, for long options).
  std::string_view LastArgument() const {
    const int index = optind - 1;
    if (index < 1 || index >= static_cast<int>(argv_.size()) - 1) return {};
    return argv_[static_cast<std::size_t>(index)];
  }

  void HandleOption(int value) {
    switch (value) {
      case 'h':
        command_.help = true;
        break;
      case kVersion:
        command_.version = true;
        break;
      case kCompressWidth:
        command_.compressWidth = true;
        break;
      case 'q':
        command_.quiet = true;
        break;
      case 'v':
        command_.verbose = true;
        break;
      case 'y':
        command_.overwrite = true;
        break;
      case kMode:
        if (const std::optional<float> mode = ParseMode(optarg)) {
          command_.projectionMode = *mode;
        } else {
          error_ = "--mode needs cylinder, panorama or a positive number, not '" +
                   std::string(optarg) + "'";
        }
        break;
      case 'o':
        command_.outputFile = NonEmptyPath(value);
        break;
      case 'd':
        command_.outputFolder = NonEmptyPath(value);
        break;
      case kThreads:
        command_.encoderThreads = WholeNumber(value, 0);
        break;
      case 'j':
        command_.jobs = WholeNumber(value, 1);
        break;
      case kLens:
        if (const std::optional<LensOption> lens = ParseLens(optarg)) {
          command_.lens = *lens;
        } else {
          error_ = "--lens needs X,Y,R (the centre and radius in pixels) or fit, not '" +
                   std::string(optarg) + "'";
        }
        break;
      case kPreview:
        command_.previewFile = NonEmptyPath(value);
        break;
      case kCrf:
        if (const std::optional<double> crf = ParseNumber<double>(optarg);
            crf && *crf >= 0.0 && *crf <= 51.0) {
          command_.encoder.constantQuality = *crf;
        } else {
          error_ = "--crf needs a number from 0 to 51, not '" + std::string(optarg) + "'";
        }
        break;
      case kBitrate:
        if (const std::optional<std::int64_t> rate = ParseBitRate(optarg)) {
          command_.encoder.bitRate = *rate;
        } else {
          error_ = "--bitrate needs bits per second of 1000 or more, such as 20M or 8000k, not '" +
                   std::string(optarg) + "'";
        }
        break;
      case kPreset:
        if (std::find(std::begin(kPresets), std::end(kPresets), std::string_view(optarg)) !=
            std::end(kPresets)) {
          command_.encoder.preset = optarg;
        } else {
          error_ =
              "--preset needs one of ultrafast, superfast, veryfast, faster, fast, medium, "
              "slow, slower, veryslow, not '" +
              std::string(optarg) + "'";
        }
        break;
      case kCodec:
        if (std::string_view(optarg) == "h264" || std::string_view(optarg) == "hevc") {
          command_.encoder.hevc = std::string_view(optarg) == "hevc";
        } else {
          error_ = "--codec needs h264 or hevc, not '" + std::string(optarg) + "'";
        }
        break;
      case kSampling:
        if (std::string_view(optarg) == "nearest" || std::string_view(optarg) == "linear") {
          command_.linearSampling = std::string_view(optarg) == "linear";
        } else {
          error_ = "--sampling needs nearest or linear, not '" + std::string(optarg) + "'";
        }
        break;
      case ':':
        error_ = OptionName(optopt, LastArgument()) + " needs a value";
        break;
      default:
        UsageMistake();
        break;
    }
  }

  void UsageMistake() {
    if (optopt == 0) {
      error_ = UnknownLongOption(LastArgument());
    } else if (OptionOfValue(optopt) != nullptr && LastArgument().starts_with("--")) {
      error_ = OptionName(optopt, LastArgument()) + " takes no value";
    } else {
      error_ = std::string("unknown option '-") + static_cast<char>(optopt) + "'";
    }
  }

  std::string NonEmptyPath(int value) {
    if (*optarg == '\0') error_ = OptionName(value, LastArgument()) + " needs a non-empty path";
    return optarg;
  }

  int WholeNumber(int value, int least) {
    const std::optional<int> number = ParseNumber<int>(optarg);
    if (number && *number >= least) return *number;
    error_ = OptionName(value, LastArgument()) + " needs a whole number of " +
             std::to_string(least) + " or more, not '" + optarg + "'";
    return least;
  }

  void CheckInputs() {
    if (command_.help || command_.version) return;
    for (const std::string& input : command_.inputs) {
      if (input == "-") {
        error_ = "reading standard input ('-') is not supported; name the input file";
        return;
      }
    }
    if (command_.inputs.empty()) {
      error_ = "no input file";
    } else if (!command_.outputFile.empty() && !command_.outputFolder.empty()) {
      error_ = "-o and -d cannot be used together";
    } else if (command_.encoder.constantQuality >= 0.0 && command_.encoder.bitRate > 0) {
      // One of them would be dropped without a word.
      error_ = "--crf and --bitrate cannot be used together";
    } else if (!command_.previewFile.empty() && command_.inputs.size() > 1) {
      error_ = "--preview takes one input";
    } else if (!command_.previewFile.empty() &&
               (!command_.outputFile.empty() || !command_.outputFolder.empty())) {
      error_ = "--preview writes no video: -o and -d do not go with it";
    } else if (command_.inputs.size() > 1 && command_.outputFolder.empty()) {
      error_ = "several inputs need -d DIR for their outputs";
    }
  }

  std::vector<std::string> storage_;
  std::vector<char*> argv_;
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
