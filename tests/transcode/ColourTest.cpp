// SPDX-License-Identifier: GPL-3.0-or-later
// Colour as recorded: one scene encoded four ways (BT.709; full-range BT.601 as MJPEG
// cameras write it; limited BT.601, tagged, at an HD width where an untagged picture
// would be taken as BT.709; 10-bit HLG BT.2020 as phones record HDR) comes out of
// the conversion as the same picture once each output is decoded with its own tags,
// and those tags are written. HDR (HLG and PQ) keeps its reference white as SDR's
// white and its mid-tones as SDR has them, and keeps some of what lies above white;
// HDR that the tone mapping serves badly or not at all is said so.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "common/FfmpegPtr.h"
#include "common/Messages.h"
#include "conversion/ConvertVideo.h"
#include "tests/support/ColourClip.h"
#include "tests/support/DecodeVideo.h"
#include "tests/support/RecordingEvents.h"
#include "tests/support/ScratchDirectory.h"

namespace vistorb {
namespace {

using testing::ColourEncoding;
using testing::ColourSceneLight;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

const ColourEncoding kBt709 = {
    "Bt709",          "libx264",       AV_PIX_FMT_YUV420P, AVCOL_SPC_BT709,
    AVCOL_RANGE_MPEG, AVCOL_PRI_BT709, AVCOL_TRC_BT709,    true};
const ColourEncoding kFullRangeBt601 = {"FullRangeBt601",      "mjpeg",
                                        AV_PIX_FMT_YUVJ420P,   AVCOL_SPC_BT470BG,
                                        AVCOL_RANGE_JPEG,      AVCOL_PRI_UNSPECIFIED,
                                        AVCOL_TRC_UNSPECIFIED, false};
const ColourEncoding kLimitedBt601 = {
    "LimitedBt601",   "libx264",           AV_PIX_FMT_YUV420P,  AVCOL_SPC_SMPTE170M,
    AVCOL_RANGE_MPEG, AVCOL_PRI_SMPTE170M, AVCOL_TRC_SMPTE170M, true};
const ColourEncoding kHlg = {
    "HlgBt2020",      "libx265",        AV_PIX_FMT_YUV420P10LE, AVCOL_SPC_BT2020_NCL,
    AVCOL_RANGE_MPEG, AVCOL_PRI_BT2020, AVCOL_TRC_ARIB_STD_B67, true};
const ColourEncoding kPq = {
    "PqBt2020",       "libx265",        AV_PIX_FMT_YUV420P10LE, AVCOL_SPC_BT2020_NCL,
    AVCOL_RANGE_MPEG, AVCOL_PRI_BT2020, AVCOL_TRC_SMPTE2084,    true};
const ColourEncoding kEightBitPq = {
    "EightBitPq",     "libx264",        AV_PIX_FMT_YUV420P,  AVCOL_SPC_BT2020_NCL,
    AVCOL_RANGE_MPEG, AVCOL_PRI_BT2020, AVCOL_TRC_SMPTE2084, true};
const ColourEncoding kConstantLuminancePq = {
    "ConstantLuminancePq", "libx265",        AV_PIX_FMT_YUV420P10LE, AVCOL_SPC_BT2020_CL,
    AVCOL_RANGE_MPEG,      AVCOL_PRI_BT2020, AVCOL_TRC_SMPTE2084,    true};

// HDR's content peak in the clips: HLG's display, and PQ's content light level.
constexpr double kPeakNits = 1000.0;

const int* Coefficients(AVColorSpace matrix) {
  if (matrix == AVCOL_SPC_BT709) return sws_getCoefficients(SWS_CS_ITU709);
  if (matrix == AVCOL_SPC_BT2020_NCL) return sws_getCoefficients(SWS_CS_BT2020);
  return sws_getCoefficients(SWS_CS_ITU601);
}

// The last picture as a player shows it: with the stream's matrix and range, or for
// an untagged stream BT.601 below 1280 pixels wide and BT.709 from 1280.
cv::Mat LastPictureAsShown(const std::string& path) {
  cv::Mat shown;
  testing::VisitPictures(path, [&](const AVFrame& frame) {
    AVColorSpace matrix = frame.colorspace;
    if (matrix == AVCOL_SPC_UNSPECIFIED) {
      matrix = frame.width >= 1280 ? AVCOL_SPC_BT709 : AVCOL_SPC_SMPTE170M;
    }
    const auto format = static_cast<AVPixelFormat>(frame.format);
    const bool fullRange = frame.color_range == AVCOL_RANGE_JPEG || format == AV_PIX_FMT_YUVJ420P;
    SwsContextPtr scaler(sws_getContext(frame.width, frame.height,
                                        format == AV_PIX_FMT_YUVJ420P ? AV_PIX_FMT_YUV420P : format,
                                        frame.width, frame.height, AV_PIX_FMT_BGR24,
                                        SWS_POINT | SWS_ACCURATE_RND, nullptr, nullptr, nullptr));
    sws_setColorspaceDetails(scaler.get(), Coefficients(matrix), fullRange ? 1 : 0,
                             sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
    // swscale may write a few bytes past the last pixel: one spare row takes them.
    cv::Mat padded(frame.height + 1, frame.width, CV_8UC3);
    shown = padded.rowRange(0, frame.height);
    std::uint8_t* planes[4] = {shown.data, nullptr, nullptr, nullptr};
    const int steps[4] = {static_cast<int>(shown.step[0]), 0, 0, 0};
    sws_scale(scaler.get(), frame.data, frame.linesize, 0, frame.height, planes, steps);
    return true;
  });
  return shown;
}

// ffprobe's names of the output stream's colour tags.
std::map<std::string, std::string> ProbedColourTags(const std::string& path) {
  const std::string command =
      "ffprobe -v error -select_streams v:0 -show_entries "
      "stream=color_range,color_space,color_primaries,color_transfer -of default=nw=1 '" +
      path + "'";
  std::map<std::string, std::string> tags;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return tags;
  char line[256];
  while (std::fgets(line, sizeof line, pipe)) {
    std::string text(line);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    const std::size_t equals = text.find('=');
    if (equals != std::string::npos) tags[text.substr(0, equals)] = text.substr(equals + 1);
  }
  pclose(pipe);
  return tags;
}

struct Difference {
  double mean = 0;  // levels, over every channel of the lens strip's pixels
  int largest = 0;
  double overFourLevels = 0;  // the share of channel values more than 4 levels off
  double midToneMean = 0;     // over the pixels whose reference has no channel above 140
  double belowWhiteMean = 0;  // over those whose reference has a channel below 250
  // Over the pixels white in the reference (no channel below 250): the other's mean
  // level; its green levels that each take at least 1 % of those pixels; the share
  // of the pixels as bright as the reference's (in green).
  double whiteLevel = 0;
  int whiteLevels = 0;
  double whiteAsBright = 0;
};

// Over the pixels that either picture shows as more than black.
Difference Compare(const cv::Mat& reference, const cv::Mat& other) {
  Difference difference;
  long long sum = 0;
  long long count = 0;
  long long overFour = 0;
  long long midToneSum = 0;
  long long midToneCount = 0;
  long long belowWhiteSum = 0;
  long long belowWhiteCount = 0;
  long long whiteSum = 0;
  long long whiteCount = 0;
  long long whiteAsBright = 0;
  std::map<int, long long> whiteLevels;
  for (int y = 0; y < reference.rows; ++y) {
    for (int x = 0; x < reference.cols; ++x) {
      const cv::Vec3b a = reference.at<cv::Vec3b>(y, x);
      const cv::Vec3b b = other.at<cv::Vec3b>(y, x);
      if (std::max({a[0], a[1], a[2], b[0], b[1], b[2]}) <= 16) continue;
      const bool midTone = std::max({a[0], a[1], a[2]}) <= 140;
      const bool white = std::min({a[0], a[1], a[2]}) >= 250;
      if (white) {
        whiteSum += b[0] + b[1] + b[2];
        whiteCount += 3;
        ++whiteLevels[b[1]];
        if (b[1] >= a[1]) ++whiteAsBright;
      }
      for (int channel = 0; channel < 3; ++channel) {
        const int levels = std::abs(a[channel] - b[channel]);
        sum += levels;
        if (levels > 4) ++overFour;
        if (midTone) midToneSum += levels;
        if (!white) belowWhiteSum += levels;
        difference.largest = std::max(difference.largest, levels);
      }
      count += 3;
      if (midTone) midToneCount += 3;
      if (!white) belowWhiteCount += 3;
    }
  }
  const auto share = [](long long part, long long whole) {
    return whole > 0 ? static_cast<double>(part) / static_cast<double>(whole) : 255.0;
  };
  difference.mean = share(sum, count);
  difference.overFourLevels = share(overFour, count);
  difference.midToneMean = share(midToneSum, midToneCount);
  difference.belowWhiteMean = share(belowWhiteSum, belowWhiteCount);
  difference.whiteLevel = share(whiteSum, whiteCount);
  for (const auto& [level, pixels] : whiteLevels) {
    if (100 * pixels >= whiteCount / 3) ++difference.whiteLevels;
  }
  difference.whiteAsBright = share(3 * whiteAsBright, whiteCount);
  return difference;
}

class ColourTest : public ::testing::Test {
 protected:
  // The encoding's clip of the scene converted; its output's last picture as shown.
  // name: the clip's, when one encoding is made of several scenes.
  cv::Mat Convert(const ColourEncoding& encoding, const ColourSceneLight& light = {},
                  const std::string& name = {}) {
    const std::string input = folder_.Path((name.empty() ? encoding.name : name) + ".mkv");
    const std::string made = testing::WriteColourClip(input, encoding, kWidth, kHeight, 2, light);
    if (made.starts_with("no encoder")) return {};
    EXPECT_EQ(made, "");
    testing::RecordingEvents events;
    SharedSettings settings;
    const std::string output = OutputPath(name.empty() ? encoding.name : name);
    EXPECT_EQ(ConvertVideo(input, output, events, settings, Options()).result,
              TranscodeResult::Succeeded);
    return LastPictureAsShown(output);
  }

  static TranscodeOptions Options() {
    TranscodeOptions options;
    // The lens as the scene has it, so that only the colours differ.
    const int radius = kHeight * 5 / 12;
    options.unwarp.lens = {
        LensChoice::Kind::Given,
        cv::Rect(kWidth / 2 - radius, kHeight / 2 - radius, 2 * radius, 2 * radius)};
    options.encoder.constantQuality = 0;  // lossless: nothing but the colours' rounding
    return options;
  }

  std::string OutputPath(const std::string& name) { return folder_.Path(name + "-360.mp4"); }

  testing::ScratchDirectory folder_;
};

TEST_F(ColourTest, SdrEncodingsComeOutAsTheSamePicture) {
  const cv::Mat reference = Convert(kBt709);
  ASSERT_FALSE(reference.empty()) << "no H.264 encoder";
  for (const ColourEncoding* encoding : {&kFullRangeBt601, &kLimitedBt601}) {
    SCOPED_TRACE(encoding->name);
    const cv::Mat shown = Convert(*encoding);
    if (shown.empty()) continue;
    const Difference difference = Compare(reference, shown);
    std::cout << encoding->name << " against BT.709: mean " << difference.mean << ", largest "
              << difference.largest << ", " << difference.overFourLevels * 100
              << " % more than 4 levels off\n";
    // Each output went through 8-bit conversions of its own; only where 4:2:0 chroma
    // spans two sectors' colours (a few per cent of the pixels) do they differ more.
    // The matrix mixed up is 7 levels off on average.
    EXPECT_LT(difference.mean, 2.0);
    EXPECT_LT(difference.overFourLevels, 0.05);
  }
}

// A ring of reference white round the disc, and the same ring as highlights that
// climb from reference white to the content's peak; SDR shows both as white.
constexpr ColourSceneLight kWhiteRing = {.ringPeak = 1};
constexpr ColourSceneLight kHighlightRing = {.ringPeak = kPeakNits / testing::kReferenceWhiteNits,
                                             .maxContentLight = static_cast<int>(kPeakNits)};

TEST_F(ColourTest, HdrKeepsWhiteAndMidTonesAsSdrShowsThem) {
  const cv::Mat reference = Convert(kBt709, kWhiteRing);
  ASSERT_FALSE(reference.empty()) << "no H.264 encoder";
  for (const ColourEncoding* encoding : {&kHlg, &kPq}) {
    SCOPED_TRACE(encoding->name);
    const cv::Mat shown = Convert(*encoding, kWhiteRing);
    if (shown.empty()) GTEST_SKIP() << "no HEVC encoder";
    const Difference difference = Compare(reference, shown);
    const Difference sdrWhite = Compare(reference, reference);
    std::cout << encoding->name << ": white " << difference.whiteLevel << " (SDR "
              << sdrWhite.whiteLevel << "), mid-tones " << difference.midToneMean
              << " levels off, below white " << difference.belowWhiteMean << "\n";
    // White within 2 % of SDR's (the tonemap filter's own knee, 0.3, gave 85 % and
    // darkened every bright colour, 11 levels below white on average); the mid-tones
    // as close as two SDR matrices come (HLG's system gamma on each channel alone, as
    // zscale applies it, left them 7 levels off).
    EXPECT_GE(difference.whiteLevel, 0.98 * sdrWhite.whiteLevel);
    EXPECT_LT(difference.midToneMean, 2.0);
    EXPECT_LT(difference.belowWhiteMean, 3.0);
  }
}

TEST_F(ColourTest, HdrKeepsSomeOfTheHighlightsAboveWhite) {
  const cv::Mat reference = Convert(kBt709, kWhiteRing);
  ASSERT_FALSE(reference.empty()) << "no H.264 encoder";
  for (const ColourEncoding* encoding : {&kHlg, &kPq}) {
    SCOPED_TRACE(encoding->name);
    const cv::Mat shown =
        Convert(*encoding, kHighlightRing, std::string(encoding->name) + "Highlights");
    if (shown.empty()) GTEST_SKIP() << "no HEVC encoder";
    const Difference difference = Compare(reference, shown);
    std::cout << encoding->name << " highlights: " << difference.whiteLevels << " levels, "
              << difference.whiteAsBright * 100 << " % as bright as SDR's white\n";
    // Clipping leaves them all at SDR's white, one level; the default curve keeps the
    // first stops above white apart (6 levels in the benchmark, 78 % of the ring at
    // the top) and the tones below as they were.
    EXPECT_GE(difference.whiteLevels, 3);
    EXPECT_LT(difference.whiteAsBright, 0.9);
    EXPECT_LT(difference.midToneMean, 2.0);
  }
}

TEST_F(ColourTest, HdrTheMappingServesBadlyIsSaidSo) {
  struct NoticeCase {
    const ColourEncoding& encoding;
    TranscodeResult result;
    std::vector<std::string> messages;
    std::vector<std::string> notes;
  };
  const NoticeCase cases[] = {
      {kEightBitPq, TranscodeResult::Succeeded, {}, {messages::kEightBitPq}},
      {kConstantLuminancePq, TranscodeResult::Failed, {messages::kConstantLuminanceHdr}, {}},
  };
  for (const NoticeCase& noticeCase : cases) {
    SCOPED_TRACE(noticeCase.encoding.name);
    const std::string input = folder_.Path(std::string(noticeCase.encoding.name) + ".mkv");
    const std::string made =
        testing::WriteColourClip(input, noticeCase.encoding, kWidth, kHeight, 2, kWhiteRing);
    if (made.starts_with("no encoder")) continue;
    ASSERT_EQ(made, "");
    testing::RecordingEvents events;
    SharedSettings settings;
    const std::string output = OutputPath(noticeCase.encoding.name);
    EXPECT_EQ(ConvertVideo(input, output, events, settings, Options()).result, noticeCase.result);
    EXPECT_EQ(events.messages(), noticeCase.messages);
    EXPECT_EQ(events.notes(), noticeCase.notes);
    EXPECT_EQ(std::filesystem::exists(output), noticeCase.result == TranscodeResult::Succeeded);
  }
}

TEST_F(ColourTest, OutputStatesItsColours) {
  struct TagCase {
    const ColourEncoding& encoding;
    const char* primaries;
    const char* transfer;
  };
  // The canvas is wider than 1280 pixels: BT.709's matrix, which players also take
  // for untagged HD; the primaries and transfer as recorded, SDR BT.709 for HDR.
  const TagCase cases[] = {{kBt709, "bt709", "bt709"},
                           {kFullRangeBt601, "bt709", "bt709"},
                           {kLimitedBt601, "smpte170m", "smpte170m"},
                           {kHlg, "bt709", "bt709"},
                           {kPq, "bt709", "bt709"}};
  for (const TagCase& tagCase : cases) {
    SCOPED_TRACE(tagCase.encoding.name);
    if (Convert(tagCase.encoding).empty()) continue;
    const auto tags = ProbedColourTags(OutputPath(tagCase.encoding.name));
    EXPECT_EQ(tags.at("color_range"), "tv");
    EXPECT_EQ(tags.at("color_space"), "bt709");
    EXPECT_EQ(tags.at("color_primaries"), tagCase.primaries);
    EXPECT_EQ(tags.at("color_transfer"), tagCase.transfer);
  }
}

}  // namespace
}  // namespace vistorb
