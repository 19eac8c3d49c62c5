// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/CommandLineOptions.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "cli/CommandLineValues.h"
#include "cli/ViewOptions.h"
#include "settings/ConversionSettings.h"

namespace vistorb::cli {
namespace {

std::string Accepted() { return {}; }

std::string Refused(std::string_view what, std::string_view value) {
  return std::string(what) + ", not '" + std::string(value) + "'";
}

std::string NonEmptyPath(std::string& path, const GivenValue& value) {
  path = value.text;
  return value.text.empty() ? value.name + " needs a non-empty path" : Accepted();
}

std::string WholeNumber(int& number, int least, const GivenValue& value) {
  const std::optional<int> parsed = ParseNumber<int>(value.text);
  if (parsed && *parsed >= least) {
    number = *parsed;
    return Accepted();
  }
  return Refused(value.name + " needs a whole number of " + std::to_string(least) + " or more",
                 value.text);
}

std::string PresetList() {
  std::string list;
  for (std::string_view preset : kPresets) {
    if (!list.empty()) list += ", ";
    list += preset;
  }
  return list;
}

// The narrowest canvas worth making: narrower, the height would round to nothing.
constexpr int kLeastMaxWidth = 16;

constexpr std::string_view kModes[] = {"cylinder", "panorama"};
constexpr std::string_view kLensWords[] = {"fit"};
constexpr std::string_view kSamplings[] = {"nearest", "linear"};
constexpr std::string_view kCodecs[] = {"h264", "hevc"};
constexpr std::string_view kToneMaps[] = {"mobius", "hable", "reinhard", "clip"};
// Widths that play: 4096 in H.264 on most devices, 8192 in HEVC.
constexpr std::string_view kMaxWidths[] = {"4096", "8192"};
constexpr std::string_view kViews[] = {"sphere", "flat"};
// A 16:9 clip, a phone's upright one, a square one.
constexpr std::string_view kSizes[] = {"1920x1080", "1080x1920", "1080x1080"};

constexpr OptionEntry kOptions[] = {
    {.name = "mode",
     .value = OptionValue::Typed,
     .words = kModes,
     .help = {"MODE",
              "cylinder (the default), panorama, or a positive ratio\n"
              "that sets the canvas height, as config.ini can hold it"},
     .apply =
         [](ConvertCommand& c, const GivenValue& v) {
           const std::optional<float> mode = ParseMode(v.text);
           if (!mode)
             return Refused("--mode needs cylinder, panorama or a positive number", v.text);
           c.settings.projectionMode = *mode;
           return Accepted();
         }},
    {.name = "compress-width",
     .help = {"", "halve the output width"},
     .apply =
         [](ConvertCommand& c, const GivenValue&) {
           c.settings.compressWidth = true;
           return Accepted();
         }},
    {.name = "output",
     .letter = 'o',
     .value = OptionValue::File,
     .help = {"FILE",
              "the output of one input (default Vistorb.mp4): named\n"
              ".mp4 or .m4v for a video, .jpg, .jpeg, .png for a photo"},
     .apply = [](ConvertCommand& c, const GivenValue& v) { return NonEmptyPath(c.outputFile, v); }},
    {.name = "output-dir",
     .letter = 'd',
     .value = OptionValue::Folder,
     .help = {"DIR",
              "for one or several inputs: each written into DIR as its\n"
              "own name with \"-360.mp4\" (clip.mov -> DIR/clip-360.mp4),\n"
              "a photo with \"-360.jpg\" or \"-360.png\";\n"
              "DIR and its parents are made when missing"},
     .apply = [](ConvertCommand& c,
                 const GivenValue& v) { return NonEmptyPath(c.outputFolder, v); }},
    {.name = "overwrite",
     .letter = 'y',
     .help = {"",
              "replace an output that exists (never anything but a\n"
              "regular file, never an input)"},
     .apply =
         [](ConvertCommand& c, const GivenValue&) {
           c.overwrite = true;
           return Accepted();
         }},
    {.name = "jobs",
     .letter = 'j',
     .value = OptionValue::Typed,
     .help = {"N", "convert N inputs at once (default: one for every\nfive cores)"},
     .apply = [](ConvertCommand& c, const GivenValue& v) { return WholeNumber(c.jobs, 1, v); }},
    {.name = "threads",
     .value = OptionValue::Typed,
     .help = {"N",
              "encoder threads of each conversion: 0 (the default)\n"
              "uses every core, shared between the jobs, in as many\n"
              "threads as fit in memory; 1 gives the window's bytes"},
     .apply = [](ConvertCommand& c,
                 const GivenValue& v) { return WholeNumber(c.transcode.encoder.threads, 0, v); }},
    {.name = "sampling",
     .value = OptionValue::Typed,
     .words = kSamplings,
     .help = {"MODE",
              "nearest (the default, as in the window) or linear:\n"
              "the lens picture read bilinearly, smoother rings"},
     .apply =
         [](ConvertCommand& c, const GivenValue& v) {
           if (v.text != "nearest" && v.text != "linear") {
             return Refused("--sampling needs nearest or linear", v.text);
           }
           c.transcode.unwarp.sampling = v.text == "linear" ? Sampling::Linear : Sampling::Nearest;
           return Accepted();
         }},
    {.name = "lens",
     .value = OptionValue::Typed,
     .words = kLensWords,
     .help = {"X,Y,R",
              "the lens centre and radius in pixels of the input\n"
              "picture, instead of finding it"},
     .otherForm = {"fit",
                   "find the lens without pulling its centre toward the\n"
                   "picture's centre (for a lens mounted off-centre)"},
     .apply =
         [](ConvertCommand& c, const GivenValue& v) {
           const std::optional<LensChoice> lens = ParseLens(v.text);
           if (!lens) {
             return Refused("--lens needs X,Y,R (the centre and radius in pixels) or fit", v.text);
           }
           c.transcode.unwarp.lens = *lens;
           c.lensText = v.text;
           return Accepted();
         }},
    {.name = "preview",
     .value = OptionValue::File,
     .help = {"FILE.png",
              "write the first picture with the lens drawn on it,\n"
              "above its unwrapped canvas, and no video"},
     .apply = [](ConvertCommand& c,
                 const GivenValue& v) { return NonEmptyPath(c.previewFile, v); }},
    {.name = "max-width",
     .value = OptionValue::Typed,
     .words = kMaxWidths,
     .help = {"N",
              "scale the canvas down to N pixels wide (or the even\n"
              "width below) when it is wider; 4096 plays in H.264 on\n"
              "most phones, headsets and TVs"},
     .apply =
         [](ConvertCommand& c, const GivenValue& v) {
           return WholeNumber(c.transcode.unwarp.maxWidth, kLeastMaxWidth, v);
         }},
    {.name = "yaw",
     .value = OptionValue::Typed,
     .help = {"DEGREES", "turn the panorama: positive turns the view to the right"},
     .apply =
         [](ConvertCommand& c, const GivenValue& v) {
           const std::optional<double> degrees = ParseNumber<double>(v.text);
           if (!degrees || !std::isfinite(*degrees) || std::fabs(*degrees) > 1e6) {
             return Refused("--yaw needs degrees, such as 90 or -45", v.text);
           }
           c.transcode.unwarp.orientation.yawDegrees = *degrees;
           return Accepted();
         }},
    {.name = "upside-down",
     .help = {"",
              "for a camera mounted upside down: the panorama turned\n"
              "half round"},
     .apply =
         [](ConvertCommand& c, const GivenValue&) {
           c.transcode.unwarp.orientation.upsideDown = true;
           return Accepted();
         }},
    {.name = "pitch",
     .value = OptionValue::Typed,
     .help = {"DEGREES",
              "tilt the sphere, after the yaw, as a camera tilts:\n"
              "positive raises the view (levels a camera tilted down)"},
     .apply = ApplyPitch},
    {.name = "roll",
     .value = OptionValue::Typed,
     .help = {"DEGREES",
              "turn the sphere about the view's centre, after the\n"
              "pitch: positive turns the view clockwise"},
     .apply = ApplyRoll},
    {.name = "view",
     .value = OptionValue::Typed,
     .words = kViews,
     .help = {"VIEW",
              "sphere (the default): the 360 panorama; flat: an\n"
              "ordinary video or photo looking where --yaw, --pitch\n"
              "and --roll say, with no 360 metadata"},
     .apply = ApplyView},
    {.name = "fov",
     .value = OptionValue::Typed,
     .help = {"DEGREES", "a flat view's horizontal field of view, 1 to 150\n(default 90)"},
     .apply = ApplyFov},
    {.name = "size",
     .value = OptionValue::Typed,
     .words = kSizes,
     .help = {"WxH", "a flat view's picture, even sizes (default 1920x1080)"},
     .apply = ApplySize},
    {.name = "view-path",
     .value = OptionValue::File,
     .help = {"FILE",
              "a flat view that moves: keys, one a line, TIME YAW\n"
              "PITCH ROLL FOV (TIME as --start takes it, # begins a\n"
              "comment), eased from key to key, held before the first\n"
              "and after the last; a YAW turns the shorter way round,\n"
              ">YAW to the right, <YAW to the left"},
     .apply = ApplyViewPath},
    {.name = "start",
     .value = OptionValue::Typed,
     .help = {"TIME", "convert from the first picture at or after TIME"},
     .apply =
         [](ConvertCommand& c, const GivenValue& v) {
           const std::optional<double> start = ParseTime(v.text);
           if (!start) return Refused("--start needs seconds or [HH:]MM:SS[.frac]", v.text);
           c.transcode.input.startSeconds = *start;
           c.startText = v.text;
           return Accepted();
         }},
    {.name = "duration",
     .value = OptionValue::Typed,
     .help = {"TIME",
              "convert TIME of the video (default: to the end); TIME\n"
              "in seconds (90, 2.5) or [HH:]MM:SS[.frac] (1:30)"},
     .apply =
         [](ConvertCommand& c, const GivenValue& v) {
           const std::optional<double> duration = ParseTime(v.text);
           if (!duration || *duration <= 0.0) {
             return Refused("--duration needs seconds above 0 or [HH:]MM:SS[.frac]", v.text);
           }
           c.transcode.input.durationSeconds = *duration;
           return Accepted();
         }},
    {.name = "crf",
     .value = OptionValue::Typed,
     .help = {"N",
              "constant quality (0 to 51, lower is better) instead of\n"
              "the input's bit rate"},
     .apply =
         [](ConvertCommand& c, const GivenValue& v) {
           const std::optional<double> crf = ParseNumber<double>(v.text);
           if (!crf || *crf < 0.0 || *crf > 51.0) {
             return Refused("--crf needs a number from 0 to 51", v.text);
           }
           c.transcode.encoder.constantQuality = *crf;
           return Accepted();
         }},
    {.name = "bitrate",
     .value = OptionValue::Typed,
     .help = {"RATE", "video bit rate in bits per second (20M, 8000k, 5000000)"},
     .apply =
         [](ConvertCommand& c, const GivenValue& v) {
           const std::optional<std::int64_t> rate = ParseBitRate(v.text);
           if (!rate) {
             return Refused("--bitrate needs bits per second of 1000 or more, such as 20M or 8000k",
                            v.text);
           }
           c.transcode.encoder.bitRate = *rate;
           return Accepted();
         }},
    {.name = "preset",
     .value = OptionValue::Typed,
     .words = kPresets,
     .listsWords = true,
     .help = {"NAME", "encoder preset:"},
     .apply =
         [](ConvertCommand& c, const GivenValue& v) {
           if (std::find(std::begin(kPresets), std::end(kPresets), v.text) == std::end(kPresets)) {
             return Refused("--preset needs one of " + PresetList(), v.text);
           }
           c.transcode.encoder.preset = v.text;
           return Accepted();
         }},
    {.name = "codec",
     .value = OptionValue::Typed,
     .words = kCodecs,
     .help = {"CODEC", "h264 (the default) or hevc"},
     .apply =
         [](ConvertCommand& c, const GivenValue& v) {
           if (v.text != "h264" && v.text != "hevc")
             return Refused("--codec needs h264 or hevc", v.text);
           c.transcode.encoder.codec =
               v.text == "hevc" ? EncoderChoice::Codec::Hevc : EncoderChoice::Codec::H264;
           return Accepted();
         }},
    {.name = "tonemap",
     .value = OptionValue::Typed,
     .words = kToneMaps,
     .help = {"CURVE",
              "how HDR video (PQ or HLG) becomes SDR: mobius (the\n"
              "default: tones below white kept, white at 250 of 255,\n"
              "highlights rolled into the top levels), clip (tones up\n"
              "to white kept, highlights cut to white), reinhard\n"
              "(white and bright tones darker) or hable (all darker,\n"
              "the most highlights kept)"},
     .apply =
         [](ConvertCommand& c, const GivenValue& v) {
           const std::optional<ToneMapCurve> curve = ParseToneMap(v.text);
           if (!curve) return Refused("--tonemap needs hable, mobius, reinhard or clip", v.text);
           c.transcode.input.toneMap = *curve;
           return Accepted();
         }},
    {.name = "quality",
     .value = OptionValue::Typed,
     .help = {"N", "JPEG quality of photos, 1 to 100 (default 92)"},
     .apply =
         [](ConvertCommand& c, const GivenValue& v) {
           const std::optional<int> quality = ParseNumber<int>(v.text);
           if (!quality || *quality < 1 || *quality > 100) {
             return Refused("--quality needs a whole number from 1 to 100", v.text);
           }
           c.transcode.photo.jpegQuality = *quality;
           return Accepted();
         }},
    {.name = "quiet",
     .letter = 'q',
     .help = {"", "show only errors"},
     .apply =
         [](ConvertCommand& c, const GivenValue&) {
           c.quiet = true;
           return Accepted();
         }},
    {.name = "verbose",
     .letter = 'v',
     .help = {"",
              "show the input and output sizes and the media libraries'\n"
              "own log, which is shown only then"},
     .apply =
         [](ConvertCommand& c, const GivenValue&) {
           c.verbose = true;
           return Accepted();
         }},
    {.name = "help",
     .letter = 'h',
     .help = {"", "show this help and exit"},
     .standsAlone = true,
     .apply =
         [](ConvertCommand& c, const GivenValue&) {
           c.help = true;
           return Accepted();
         }},
    {.name = "version",
     .help = {"", "show the version and exit"},
     .standsAlone = true,
     .apply =
         [](ConvertCommand& c, const GivenValue&) {
           c.version = true;
           return Accepted();
         }},
};

}  // namespace

std::span<const OptionEntry> OptionTable() { return kOptions; }

}  // namespace vistorb::cli
