// SPDX-License-Identifier: GPL-3.0-or-later
// vistorb-tonemap-bench: how each candidate HDR-to-SDR curve shows one scene, against
// the SDR BT.709 encoding of the same scene, through the conversion's own stages
// (zscale into linear light, the curve, zscale into SDR, the BGR conversion). The
// scene is made here as HLG and as PQ (10-bit, with and without its light facts),
// once with nothing above reference white and once with a ring of highlights that
// climbs from reference white to the content's peak. Prints a Markdown table:
//   white      the ring at reference white, out of 255 (the SDR encoding's beside it)
//   mid-tones  the mean difference in levels over the pixels whose SDR encoding has
//              no channel above 140
//   below white  the same over every pixel of the disc inside the ring
//   shift      the mean signed difference there (below 0: darker than SDR)
//   levels     the distinct levels along the highlight ring
//   kept       the highlight ring's brightest level less its faintest (of 255)
//   clipped    the share of the highlight ring at 254 or more
// Usage: vistorb-tonemap-bench [WIDTH HEIGHT]; with KEEP set in the environment, the
// clips stay in the temporary folder's vistorb-tonemap-bench.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "common/DecimalText.h"
#include "picture/BgrConversion.h"
#include "picture/ColourDescription.h"
#include "picture/ToneMapping.h"
#include "tests/support/ColourClip.h"
#include "tests/support/DecodeVideo.h"

extern "C" {
#include <libavutil/frame.h>
}

namespace {

using vistorb::DecimalText;
using vistorb::testing::ColourEncoding;
using vistorb::testing::ColourSceneLight;
using vistorb::testing::kReferenceWhiteNits;
using vistorb::testing::kRingInnerRadius;
using vistorb::testing::PqCurve;
using vistorb::testing::PqNits;

constexpr double kOwn = std::numeric_limits<double>::quiet_NaN();

const ColourEncoding kSdr = {"sdr",
                             "libx264",
                             AV_PIX_FMT_YUV420P,
                             AVCOL_SPC_BT709,
                             AVCOL_RANGE_MPEG,
                             AVCOL_PRI_BT709,
                             AVCOL_TRC_BT709,
                             true};
// The matrices' own difference: the same SDR scene in BT.601.
const ColourEncoding kSdrBt601 = {
    "sdr601",         "libx264",           AV_PIX_FMT_YUV420P,  AVCOL_SPC_SMPTE170M,
    AVCOL_RANGE_MPEG, AVCOL_PRI_SMPTE170M, AVCOL_TRC_SMPTE170M, true};
const ColourEncoding kHlg = {"hlg",
                             "libx265",
                             AV_PIX_FMT_YUV420P10LE,
                             AVCOL_SPC_BT2020_NCL,
                             AVCOL_RANGE_MPEG,
                             AVCOL_PRI_BT2020,
                             AVCOL_TRC_ARIB_STD_B67,
                             true};
const ColourEncoding kPq = {"pq",
                            "libx265",
                            AV_PIX_FMT_YUV420P10LE,
                            AVCOL_SPC_BT2020_NCL,
                            AVCOL_RANGE_MPEG,
                            AVCOL_PRI_BT2020,
                            AVCOL_TRC_SMPTE2084,
                            true};

// A candidate: a curve of the tonemap filter, or BT.2390's EETF (name "bt2390").
struct Candidate {
  const char* label;
  vistorb::ToneCurve curve;
};

const Candidate kCandidates[] = {
    {"clip", {"clip", kOwn}},
    {"mobius, knee 0.3 (the filter's own)", {"mobius", kOwn}},
    {"mobius, knee 0.5", {"mobius", 0.5}},
    {"mobius, knee 0.7", {"mobius", 0.7}},
    {"mobius, knee 0.8", {"mobius", 0.8}},
    {"mobius, knee 0.85", {"mobius", 0.85}},
    {"mobius, knee 0.9", {"mobius", 0.9}},
    {"mobius, knee 0.92", {"mobius", 0.92}},
    {"mobius, knee 0.95", {"mobius", 0.95}},
    {"reinhard, contrast 0.5 (its own)", {"reinhard", kOwn}},
    {"hable", {"hable", kOwn}},
    {"BT.2390 EETF, to 203 cd/m2", {"bt2390", kOwn}},
};

// The first picture of a clip, as the decoder gives it.
vistorb::Frame FirstPicture(const std::string& path) {
  vistorb::Frame first;
  vistorb::testing::VisitPictures(path, [&](const AVFrame& picture) {
    first.reset(av_frame_clone(&picture));
    return false;
  });
  return first;
}

// BT.2390's EETF from a source of 0 to sourceNits onto a display of 0 to targetNits,
// on PQ's signal (a Hermite spline from the knee 1.5 maxLum - 0.5 up).
double Eetf(double nits, double sourceNits, double targetNits) {
  const double sourcePeak = PqCurve(sourceNits);
  const double signal = PqCurve(nits) / sourcePeak;
  const double maxLum = PqCurve(targetNits) / sourcePeak;
  const double knee = 1.5 * maxLum - 0.5;
  double mapped = signal;
  if (signal >= knee) {
    const double t = (signal - knee) / (1.0 - knee);
    const double t2 = t * t;
    const double t3 = t2 * t;
    mapped =
        (2 * t3 - 3 * t2 + 1) * knee + (t3 - 2 * t2 + t) * (1 - knee) + (-2 * t3 + 3 * t2) * maxLum;
  }
  return PqNits(std::min(mapped, maxLum) * sourcePeak);
}

// The EETF on linear BT.709 light (reference white at 1) in planar float RGB: on each
// pixel's brightest channel, every channel scaled alike, as the tonemap filter does.
void ApplyEetf(AVFrame& linear, double peakNits) {
  for (int y = 0; y < linear.height; ++y) {
    float* planes[3];
    for (int plane = 0; plane < 3; ++plane) {
      planes[plane] = reinterpret_cast<float*>(linear.data[plane] + y * linear.linesize[plane]);
    }
    for (int x = 0; x < linear.width; ++x) {
      const float brightest = std::max({planes[0][x], planes[1][x], planes[2][x], 1e-6f});
      const double mapped = Eetf(brightest * kReferenceWhiteNits, peakNits, kReferenceWhiteNits) /
                            kReferenceWhiteNits;
      const auto scale = static_cast<float>(mapped / brightest);
      for (float* plane : planes) plane[x] *= scale;
    }
  }
}

// The HDR picture through the conversion's stages with the candidate's curve, in BGR
// as the unwarp reads it.
cv::Mat MapToBgr(const AVFrame& picture, const Candidate& candidate, double peakNits) {
  using vistorb::ToneMapping;
  const vistorb::ColourDescription colours = vistorb::DescribeColours(picture);
  vistorb::PictureFilter light;
  vistorb::PictureFilter primaries;
  vistorb::PictureFilter sdr;
  if (!light.Make(picture, ToneMapping::LightText(colours), 0)) return {};
  AVFrame* linear = light.Run(picture);
  if (!linear || av_frame_make_writable(linear) < 0) return {};
  if (colours.transfer == AVCOL_TRC_ARIB_STD_B67) ToneMapping::ShowHlg(*linear, colours);
  const AVFrame* mapped = nullptr;
  if (std::string(candidate.curve.name) == "bt2390") {
    if (!primaries.Make(*linear, ToneMapping::PrimariesText(colours), 0)) return {};
    AVFrame* bt709 = primaries.Run(*linear);
    if (!bt709 || av_frame_make_writable(bt709) < 0) return {};
    ApplyEetf(*bt709, peakNits);
    if (!sdr.Make(*bt709, ToneMapping::SdrText(), 0)) return {};
    mapped = sdr.Run(*bt709);
  } else {
    const std::string text =
        ToneMapping::PrimariesText(colours) + "," +
        ToneMapping::CurveText(candidate.curve, peakNits / kReferenceWhiteNits) + "," +
        ToneMapping::SdrText();
    if (!sdr.Make(*linear, text, 0)) return {};
    mapped = sdr.Run(*linear);
  }
  if (!mapped) return {};
  vistorb::BgrConversion bgr(1);
  return bgr.Convert(*mapped).clone();
}

cv::Mat SdrToBgr(const AVFrame& picture) {
  vistorb::BgrConversion bgr(1);
  return bgr.Convert(picture).clone();
}

// One of the curves --tonemap offers, as the conversion sets it.
bool Offered(const vistorb::ToneCurve& curve) {
  using vistorb::ToneMapCurve;
  for (const ToneMapCurve offered :
       {ToneMapCurve::Mobius, ToneMapCurve::Hable, ToneMapCurve::Reinhard, ToneMapCurve::Clip}) {
    const vistorb::ToneCurve setting = vistorb::ToneMapping::Curve(offered);
    const bool sameParameter = std::isnan(setting.parameter) ? std::isnan(curve.parameter)
                                                             : setting.parameter == curve.parameter;
    if (std::string(setting.name) == curve.name && sameParameter) return true;
  }
  return false;
}

struct Geometry {
  double centreX;
  double centreY;
  double radius;
};

struct Measures {
  double white = 0;
  double midTones = 0;
  double belowWhite = 0;
  double shift = 0;
  int levels = 0;
  int kept = 0;
  double clipped = 0;
};

// White and the tones below it, on the scene without highlights.
void MeasureTones(const cv::Mat& sdr, const cv::Mat& shown, const Geometry& disc, Measures& out) {
  double white = 0;
  double whiteCount = 0;
  double mid = 0;
  double midCount = 0;
  double below = 0;
  double shift = 0;
  double belowCount = 0;
  for (int y = 0; y < sdr.rows; ++y) {
    for (int x = 0; x < sdr.cols; ++x) {
      const double distance = std::hypot(x + 0.5 - disc.centreX, y + 0.5 - disc.centreY);
      const cv::Vec3b a = sdr.at<cv::Vec3b>(y, x);
      const cv::Vec3b b = shown.at<cv::Vec3b>(y, x);
      if (distance > (kRingInnerRadius + 0.03) * disc.radius && distance < 0.97 * disc.radius) {
        white += (b[0] + b[1] + b[2]) / 3.0;
        ++whiteCount;
        continue;
      }
      if (distance >= (kRingInnerRadius - 0.02) * disc.radius) continue;
      if (std::max({a[0], a[1], a[2], b[0], b[1], b[2]}) <= 16) continue;
      const double difference =
          (std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2])) / 3.0;
      below += difference;
      shift += (b[0] + b[1] + b[2] - a[0] - a[1] - a[2]) / 3.0;
      ++belowCount;
      if (std::max({a[0], a[1], a[2]}) <= 140) {
        mid += difference;
        ++midCount;
      }
    }
  }
  out.white = whiteCount ? white / whiteCount : 0;
  out.midTones = midCount ? mid / midCount : 0;
  out.belowWhite = belowCount ? below / belowCount : 0;
  out.shift = belowCount ? shift / belowCount : 0;
}

// The highlight ring, along its middle circle (its seam, where the brightest meets
// reference white, left out).
void MeasureHighlights(const cv::Mat& shown, const Geometry& disc, Measures& out) {
  const double ringRadius = (1.0 + kRingInnerRadius) / 2.0 * disc.radius;
  constexpr int kSteps = 2000;
  std::set<int> levels;
  int faintest = 255;
  int brightest = 0;
  int clipped = 0;
  int counted = 0;
  for (int step = 0; step < kSteps; ++step) {
    const double turn = 0.01 + 0.98 * step / (kSteps - 1);
    const double angle = 2.0 * std::numbers::pi * turn;
    const int x = static_cast<int>(disc.centreX + ringRadius * std::cos(angle));
    const int y = static_cast<int>(disc.centreY + ringRadius * std::sin(angle));
    const int level = shown.at<cv::Vec3b>(y, x)[1];
    levels.insert(level);
    faintest = std::min(faintest, level);
    brightest = std::max(brightest, level);
    if (level >= 254) ++clipped;
    ++counted;
  }
  out.levels = static_cast<int>(levels.size());
  out.kept = brightest - faintest;
  out.clipped = static_cast<double>(clipped) / counted;
}

struct HdrCase {
  const char* label;
  const ColourEncoding& encoding;
  ColourSceneLight facts;  // ringPeak set per scene
  double peakNits;         // the content's
  double assumedNits;      // 0: as the conversion reads it
  bool everyCandidate;     // else the curves --tonemap offers alone
};

}  // namespace

int main(int argc, char** argv) {
  int width = 1280;
  int height = 720;
  if (argc == 3) {
    std::from_chars(argv[1], argv[1] + std::char_traits<char>::length(argv[1]), width);
    std::from_chars(argv[2], argv[2] + std::char_traits<char>::length(argv[2]), height);
  } else if (argc != 1) {
    std::fprintf(stderr, "Usage: vistorb-tonemap-bench [WIDTH HEIGHT]\n");
    return 2;
  }
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / "vistorb-tonemap-bench";
  std::filesystem::create_directories(folder);
  const Geometry disc{width / 2.0, height / 2.0, static_cast<double>(height * 5 / 12)};

  auto make = [&](const ColourEncoding& encoding, const std::string& name,
                  const ColourSceneLight& light) {
    const std::string path = (folder / (name + ".mkv")).string();
    const std::string failure =
        vistorb::testing::WriteColourClip(path, encoding, width, height, 1, light);
    if (!failure.empty()) std::fprintf(stderr, "%s: %s\n", name.c_str(), failure.c_str());
    return FirstPicture(path);
  };
  // The SDR scene is the same with or without highlights: SDR clips them to white.
  const vistorb::Frame sdrPicture = make(kSdr, "sdr", {.ringPeak = 1});
  const vistorb::Frame sdr601Picture = make(kSdrBt601, "sdr601", {.ringPeak = 1});
  if (!sdrPicture || !sdr601Picture) return 1;
  const cv::Mat sdr = SdrToBgr(*sdrPicture);
  {
    Measures matrices;
    MeasureTones(sdr, SdrToBgr(*sdr601Picture), disc, matrices);
    Measures own;
    MeasureTones(sdr, sdr, disc, own);
    std::printf(
        "SDR BT.709 white %s; the same scene in SDR BT.601: mid-tones %s, below white %s\n\n",
        DecimalText(own.white, 1).c_str(), DecimalText(matrices.midTones, 2).c_str(),
        DecimalText(matrices.belowWhite, 2).c_str());
  }

  // Every candidate on HLG and on PQ with its light facts; the PQ fallbacks with the
  // curves --tonemap offers.
  const HdrCase cases[] = {
      {"HLG", kHlg, {}, 1000, 0, true},
      {"PQ, MaxCLL 1000", kPq, {.maxContentLight = 1000, .masteringPeak = 1000}, 1000, 0, true},
      {"PQ, mastering display 4000", kPq, {.masteringPeak = 4000}, 4000, 0, false},
      {"PQ to 1000, no light facts", kPq, {}, 1000, 0, false},
      {"PQ to 1000, no light facts, taken as 10000", kPq, {}, 1000, 10000, false},
      {"PQ to 4000, no light facts", kPq, {}, 4000, 0, false},
      {"PQ to 4000, no light facts, taken as 10000", kPq, {}, 4000, 10000, false},
  };
  std::printf(
      "| input | curve | white (SDR %s) | mid-tones | below white | shift | highlight levels | "
      "kept | clipped |\n|---|---|---|---|---|---|---|---|---|\n",
      "255");
  for (const HdrCase& hdr : cases) {
    ColourSceneLight plain = hdr.facts;
    plain.ringPeak = 1;
    ColourSceneLight bright = hdr.facts;
    bright.ringPeak = hdr.peakNits / kReferenceWhiteNits;
    const std::string name = std::string(hdr.encoding.name) + "-" + std::to_string(&hdr - cases);
    const vistorb::Frame plainPicture = make(hdr.encoding, name + "-plain", plain);
    const vistorb::Frame brightPicture = make(hdr.encoding, name + "-bright", bright);
    if (!plainPicture || !brightPicture) return 1;
    const vistorb::ColourDescription colours = vistorb::DescribeColours(*brightPicture);
    const double peakNits = hdr.assumedNits > 0
                                ? hdr.assumedNits
                                : vistorb::ToneMapping::PeakNits(*brightPicture, colours, 0);
    for (const Candidate& candidate : kCandidates) {
      if (!hdr.everyCandidate && !Offered(candidate.curve)) continue;
      const cv::Mat plainShown = MapToBgr(*plainPicture, candidate, peakNits);
      const cv::Mat brightShown = MapToBgr(*brightPicture, candidate, peakNits);
      if (plainShown.empty() || brightShown.empty()) {
        std::printf("| %s | %s | failed |\n", hdr.label, candidate.label);
        continue;
      }
      Measures measures;
      MeasureTones(sdr, plainShown, disc, measures);
      MeasureHighlights(brightShown, disc, measures);
      std::printf("| %s (peak read %s) | %s | %s | %s | %s | %s | %d | %d | %s %% |\n", hdr.label,
                  DecimalText(peakNits, 0).c_str(), candidate.label,
                  DecimalText(measures.white, 1).c_str(), DecimalText(measures.midTones, 2).c_str(),
                  DecimalText(measures.belowWhite, 2).c_str(),
                  DecimalText(measures.shift, 2).c_str(), measures.levels, measures.kept,
                  DecimalText(100 * measures.clipped, 0).c_str());
    }
  }
  if (!std::getenv("KEEP")) std::filesystem::remove_all(folder);
  return 0;
}
