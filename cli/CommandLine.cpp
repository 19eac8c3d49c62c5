// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/CommandLine.h"

#include <getopt.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>
#include <vector>

#include "conversion/ConvertVideo.h"
#include "settings/ConversionSettings.h"

namespace vistorb::cli {
namespace {

constexpr std::string_view kSynopsis = "Usage: vistorb-convert [OPTION]... INPUT...\n";

constexpr std::string_view kUsageHead =
    "Usage: vistorb-convert [OPTION]... INPUT...\n"
    "Unwraps 360-degree camera videos into spherical MP4 files: H.264 (or HEVC)\n"
    "video, the other streams copied or converted for MP4, and the spherical-video\n"
    "metadata that 360-degree players read.\n"
    "A photo (a still JPEG or PNG, told by its content) becomes a photo sphere: a\n"
    "JPEG or PNG as its output's name says (by default the input's format), with the\n"
    "camera's EXIF, XMP and colour profile and the Photo Sphere XMP (GPano).\n"
    "An INPUT that is a folder stands for the videos and photos directly inside it;\n"
    "anything else in it is skipped with a note. Only a camera's video or photo is\n"
    "converted: text, sound alone, subtitles and playlists are not.\n"
    "\n"
    "  --mode MODE          cylinder (the default), panorama, or a positive ratio\n"
    "                       that sets the canvas height, as config.ini can hold it\n"
    "  --compress-width     halve the output width\n"
    "  -o, --output FILE    the output of one input (default Vistorb.mp4): named\n"
    "                       .mp4 or .m4v for a video, .jpg, .jpeg, .png for a photo\n"
    "  -d, --output-dir DIR\n"
    "                       for one or several inputs: each written into DIR as its\n"
    "                       own name with \"-360.mp4\" (clip.mov -> DIR/clip-360.mp4),\n"
    "                       a photo with \"-360.jpg\" or \"-360.png\";\n"
    "                       DIR and its parents are made when missing\n"
    "  -y, --overwrite      replace an output that exists (never anything but a\n"
    "                       regular file, never an input)\n"
    "  -j, --jobs N         convert N inputs at once (default 1)\n"
    "  --threads N          encoder threads of each conversion: 0 (the default)\n"
    "                       uses every core, shared between the jobs, in as many\n"
    "                       threads as fit in memory; 1 gives the window's bytes\n"
    "  --sampling MODE      nearest (the default, as in the window) or linear:\n"
    "                       the lens picture read bilinearly, smoother rings\n"
    "  --lens X,Y,R         the lens centre and radius in pixels of the input\n"
    "                       picture, instead of finding it\n"
    "  --lens fit           find the lens without pulling its centre toward the\n"
    "                       picture's centre (for a lens mounted off-centre)\n"
    "  --preview FILE.png   write the first picture with the lens drawn on it,\n"
    "                       above its unwrapped canvas, and no video\n"
    "  --max-width N        scale the canvas down to N pixels wide (or the even\n"
    "                       width below) when it is wider; 4096 plays in H.264 on\n"
    "                       most phones, headsets and TVs\n"
    "  --yaw DEGREES        turn the panorama: positive turns the view to the right\n"
    "  --upside-down        for a camera mounted upside down: the panorama turned\n"
    "                       half round\n"
    "  --start TIME         convert from the first picture at or after TIME\n"
    "  --duration TIME      convert TIME of the video (default: to the end); TIME\n"
    "                       in seconds (90, 2.5) or [HH:]MM:SS[.frac] (1:30)\n"
    "  --crf N              constant quality (0 to 51, lower is better) instead of\n"
    "                       the input's bit rate\n"
    "  --bitrate RATE       video bit rate in bits per second (20M, 8000k, 5000000)\n"
    "  --preset NAME        encoder preset: ";
// The preset list follows, from kPresets.
constexpr std::string_view kUsageTail =
    "  --codec CODEC        h264 (the default) or hevc\n"
    "  --tonemap CURVE      how HDR video (PQ or HLG) becomes SDR: mobius (the\n"
    "                       default: tones below white kept, white at 250 of 255,\n"
    "                       highlights rolled into the top levels), clip (tones up\n"
    "                       to white kept, highlights cut to white), reinhard\n"
    "                       (white and bright tones darker) or hable (all darker,\n"
    "                       the most highlights kept)\n"
    "  --quality N          JPEG quality of photos, 1 to 100 (default 92)\n"
    "  -q, --quiet          show only errors\n"
    "  -v, --verbose        show the input and output sizes and the media libraries'\n"
    "                       own log, which is shown only then\n"
    "  -h, --help           show this help and exit\n"
    "  --version            show the version and exit\n"
    "\n"
    "Progress and messages go to standard error, each message as FILE: what. Exit\n"
    "status: 0 when every input was converted, 1 when any failed, its output was\n"
    "refused, or its video lacks pictures of the input (one that ends early or was\n"
    "damaged; the video is kept), 2 for a usage error, 128 + the signal's number\n"
    "when stopped by SIGINT (130), SIGTERM, SIGHUP or SIGQUIT. A second signal ends\n"
    "the program at once.\n";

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

struct ToneMapName {
  std::string_view name;
  ToneMapCurve curve;
};
constexpr ToneMapName kToneMapCurves[] = {{"hable", ToneMapCurve::Hable},
                                          {"mobius", ToneMapCurve::Mobius},
                                          {"reinhard", ToneMapCurve::Reinhard},
                                          {"clip", ToneMapCurve::Clip}};

constexpr std::string_view kPresets[] = {"ultrafast", "superfast", "veryfast", "faster",  "fast",
                                         "medium",    "slow",      "slower",   "veryslow"};

std::string PresetList() {
  std::string list;
  for (std::string_view preset : kPresets) {
    if (!list.empty()) list += ", ";
    list += preset;
  }
  return list;
}

// "X,Y,R" in pixels, each a number (rounded to a whole one), the radius above 0: the
// square (X - R, Y - R, 2R, 2R). "fit": the bright region's own square.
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

// Seconds ("90", "2.5") or [HH:]MM:SS[.frac] ("1:30", "01:02:03.5"), the minutes
// and seconds of a clock time below 60.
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

// The value of an option as given, with the option's name as the user wrote it.
struct OptionValue {
  std::string_view text;
  std::string name;
};

// Applies one option to the command; what is wrong with its value, else empty.
using ApplyOption = std::string (*)(ConvertCommand& command, const OptionValue& value);

std::string Accepted() { return {}; }

std::string Refused(std::string_view what, std::string_view value) {
  return std::string(what) + ", not '" + std::string(value) + "'";
}

std::string NonEmptyPath(std::string& path, const OptionValue& value) {
  path = value.text;
  return value.text.empty() ? value.name + " needs a non-empty path" : Accepted();
}

std::string WholeNumber(int& number, int least, const OptionValue& value) {
  const std::optional<int> parsed = ParseNumber<int>(value.text);
  if (parsed && *parsed >= least) {
    number = *parsed;
    return Accepted();
  }
  return Refused(value.name + " needs a whole number of " + std::to_string(least) + " or more",
                 value.text);
}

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
  kMaxWidth,
  kYaw,
  kUpsideDown,
  kStart,
  kDuration,
  kToneMap,
  kQuality,
};

// The narrowest canvas worth making: narrower, the height would round to nothing.
constexpr int kLeastMaxWidth = 16;

// Every option: getopt_long's definition and what it does to the command.
struct OptionRule {
  const char* name;
  int hasArgument;
  int value;  // the short option's letter, or a LongOnly value
  ApplyOption apply;
};

constexpr OptionRule kOptionRules[] = {
    {"help", no_argument, 'h',
     [](ConvertCommand& c, const OptionValue&) {
       c.help = true;
       return Accepted();
     }},
    {"version", no_argument, kVersion,
     [](ConvertCommand& c, const OptionValue&) {
       c.version = true;
       return Accepted();
     }},
    {"mode", required_argument, kMode,
     [](ConvertCommand& c, const OptionValue& v) {
       const std::optional<float> mode = ParseMode(v.text);
       if (!mode) return Refused("--mode needs cylinder, panorama or a positive number", v.text);
       c.settings.projectionMode = *mode;
       return Accepted();
     }},
    {"compress-width", no_argument, kCompressWidth,
     [](ConvertCommand& c, const OptionValue&) {
       c.settings.compressWidth = true;
       return Accepted();
     }},
    {"output", required_argument, 'o',
     [](ConvertCommand& c, const OptionValue& v) { return NonEmptyPath(c.outputFile, v); }},
    {"output-dir", required_argument, 'd',
     [](ConvertCommand& c, const OptionValue& v) { return NonEmptyPath(c.outputFolder, v); }},
    {"jobs", required_argument, 'j',
     [](ConvertCommand& c, const OptionValue& v) { return WholeNumber(c.jobs, 1, v); }},
    {"threads", required_argument, kThreads,
     [](ConvertCommand& c, const OptionValue& v) {
       return WholeNumber(c.transcode.encoder.threads, 0, v);
     }},
    {"quiet", no_argument, 'q',
     [](ConvertCommand& c, const OptionValue&) {
       c.quiet = true;
       return Accepted();
     }},
    {"verbose", no_argument, 'v',
     [](ConvertCommand& c, const OptionValue&) {
       c.verbose = true;
       return Accepted();
     }},
    {"overwrite", no_argument, 'y',
     [](ConvertCommand& c, const OptionValue&) {
       c.overwrite = true;
       return Accepted();
     }},
    {"lens", required_argument, kLens,
     [](ConvertCommand& c, const OptionValue& v) {
       const std::optional<LensChoice> lens = ParseLens(v.text);
       if (!lens) {
         return Refused("--lens needs X,Y,R (the centre and radius in pixels) or fit", v.text);
       }
       c.transcode.unwarp.lens = *lens;
       c.lensText = v.text;
       return Accepted();
     }},
    {"preview", required_argument, kPreview,
     [](ConvertCommand& c, const OptionValue& v) { return NonEmptyPath(c.previewFile, v); }},
    {"crf", required_argument, kCrf,
     [](ConvertCommand& c, const OptionValue& v) {
       const std::optional<double> crf = ParseNumber<double>(v.text);
       if (!crf || *crf < 0.0 || *crf > 51.0) {
         return Refused("--crf needs a number from 0 to 51", v.text);
       }
       c.transcode.encoder.constantQuality = *crf;
       return Accepted();
     }},
    {"bitrate", required_argument, kBitrate,
     [](ConvertCommand& c, const OptionValue& v) {
       const std::optional<std::int64_t> rate = ParseBitRate(v.text);
       if (!rate) {
         return Refused("--bitrate needs bits per second of 1000 or more, such as 20M or 8000k",
                        v.text);
       }
       c.transcode.encoder.bitRate = *rate;
       return Accepted();
     }},
    {"preset", required_argument, kPreset,
     [](ConvertCommand& c, const OptionValue& v) {
       if (std::find(std::begin(kPresets), std::end(kPresets), v.text) == std::end(kPresets)) {
         return Refused("--preset needs one of " + PresetList(), v.text);
       }
       c.transcode.encoder.preset = v.text;
       return Accepted();
     }},
    {"codec", required_argument, kCodec,
     [](ConvertCommand& c, const OptionValue& v) {
       if (v.text != "h264" && v.text != "hevc")
         return Refused("--codec needs h264 or hevc", v.text);
       c.transcode.encoder.codec =
           v.text == "hevc" ? EncoderChoice::Codec::Hevc : EncoderChoice::Codec::H264;
       return Accepted();
     }},
    {"sampling", required_argument, kSampling,
     [](ConvertCommand& c, const OptionValue& v) {
       if (v.text != "nearest" && v.text != "linear") {
         return Refused("--sampling needs nearest or linear", v.text);
       }
       c.transcode.unwarp.sampling = v.text == "linear" ? Sampling::Linear : Sampling::Nearest;
       return Accepted();
     }},
    {"max-width", required_argument, kMaxWidth,
     [](ConvertCommand& c, const OptionValue& v) {
       return WholeNumber(c.transcode.unwarp.maxWidth, kLeastMaxWidth, v);
     }},
    {"yaw", required_argument, kYaw,
     [](ConvertCommand& c, const OptionValue& v) {
       const std::optional<double> degrees = ParseNumber<double>(v.text);
       if (!degrees || !std::isfinite(*degrees) || std::fabs(*degrees) > 1e6) {
         return Refused("--yaw needs degrees, such as 90 or -45", v.text);
       }
       c.transcode.unwarp.orientation.yawDegrees = *degrees;
       return Accepted();
     }},
    {"upside-down", no_argument, kUpsideDown,
     [](ConvertCommand& c, const OptionValue&) {
       c.transcode.unwarp.orientation.upsideDown = true;
       return Accepted();
     }},
    {"start", required_argument, kStart,
     [](ConvertCommand& c, const OptionValue& v) {
       const std::optional<double> start = ParseTime(v.text);
       if (!start) return Refused("--start needs seconds or [HH:]MM:SS[.frac]", v.text);
       c.transcode.input.startSeconds = *start;
       c.startText = v.text;
       return Accepted();
     }},
    {"duration", required_argument, kDuration,
     [](ConvertCommand& c, const OptionValue& v) {
       const std::optional<double> duration = ParseTime(v.text);
       if (!duration || *duration <= 0.0) {
         return Refused("--duration needs seconds above 0 or [HH:]MM:SS[.frac]", v.text);
       }
       c.transcode.input.durationSeconds = *duration;
       return Accepted();
     }},
    {"tonemap", required_argument, kToneMap,
     [](ConvertCommand& c, const OptionValue& v) {
       for (const ToneMapName& entry : kToneMapCurves) {
         if (entry.name == v.text) {
           c.transcode.input.toneMap = entry.curve;
           return Accepted();
         }
       }
       return Refused("--tonemap needs hable, mobius, reinhard or clip", v.text);
     }},
    {"quality", required_argument, kQuality,
     [](ConvertCommand& c, const OptionValue& v) {
       const std::optional<int> quality = ParseNumber<int>(v.text);
       if (!quality || *quality < 1 || *quality > 100) {
         return Refused("--quality needs a whole number from 1 to 100", v.text);
       }
       c.transcode.photo.jpegQuality = *quality;
       return Accepted();
     }},
};

// getopt_long's table, from the rules, ending in a null entry.
const std::vector<option>& GetoptTable() {
  static const std::vector<option> table = [] {
    std::vector<option> entries;
    for (const OptionRule& rule : kOptionRules) {
      entries.push_back({rule.name, rule.hasArgument, nullptr, rule.value});
    }
    entries.push_back({nullptr, 0, nullptr, 0});
    return entries;
  }();
  return table;
}

// The leading ':' makes a missing value its own case.
constexpr const char* kShortOptions = ":ho:d:j:qvy";

const OptionRule* RuleOfValue(int value) {
  for (const OptionRule& rule : kOptionRules) {
    if (rule.value == value) return &rule;
  }
  return nullptr;
}

const OptionRule* OptionOfValue(int value) { return RuleOfValue(value); }

// "--output" or "-o", as the user wrote it.
std::string OptionName(int value, std::string_view written) {
  const OptionRule* entry = OptionOfValue(value);
  if (written.starts_with("--") && entry != nullptr) return std::string("--") + entry->name;
  if (value < 256) return std::string("-") + static_cast<char>(value);
  return entry != nullptr ? std::string("--") + entry->name : std::string(written);
}

// A long option getopt_long did not take: unknown, or an abbreviation of several.
std::string UnknownLongOption(std::string_view written) {
  const std::string_view name = written.substr(2, written.find('=') - 2);
  std::string candidates;
  int count = 0;
  for (const OptionRule& entry : kOptionRules) {
    if (std::string_view(entry.name).starts_with(name)) {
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
    while (error_.empty() && (value = getopt_long(argc, argv_.data(), kShortOptions,
                                                  GetoptTable().data(), nullptr)) != -1) {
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
    if (value == ':') {
      error_ = OptionName(optopt, LastArgument()) + " needs a value";
      return;
    }
    const OptionRule* rule = RuleOfValue(value);
    if (rule == nullptr) {
      UsageMistake();
      return;
    }
    const OptionValue given{optarg == nullptr ? std::string_view() : std::string_view(optarg),
                            OptionName(value, LastArgument())};
    error_ = rule->apply(command_, given);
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
    } else if (command_.transcode.encoder.constantQuality >= 0.0 &&
               command_.transcode.encoder.bitRate > 0) {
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

TranscodeOptions CommandLineTranscodeOptions() {
  TranscodeOptions options;
  options.encoder.threads = 0;
  return options;
}

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  return Parser(arguments).Parse();
}

std::string_view UsageText() {
  // The preset list, wrapped under the option's description.
  static const std::string usage = [] {
    constexpr std::size_t kWidth = 79;
    const std::string indent(23, ' ');
    std::string text(kUsageHead);
    std::size_t column = text.size() - text.rfind('\n') - 1;
    for (std::size_t index = 0; index < std::size(kPresets); ++index) {
      std::string word(kPresets[index]);
      if (index + 1 < std::size(kPresets)) word += ',';
      if (column + 1 + word.size() > kWidth) {
        text += '\n' + indent;
        column = indent.size();
      } else if (index > 0) {
        text += ' ';
        ++column;
      }
      text += word;
      column += word.size();
    }
    return text + '\n' + std::string(kUsageTail);
  }();
  return usage;
}

std::string_view UsageSynopsis() { return kSynopsis; }

}  // namespace vistorb::cli
