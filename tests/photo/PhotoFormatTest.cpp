// SPDX-License-Identifier: GPL-3.0-or-later
// Photos are told by their content (a single still JPEG or PNG picture), outputs'
// formats by their names.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>

#include "input/MediaProbe.h"
#include "photo/PhotoFormat.h"
#include "tests/support/LensPhotos.h"
#include "tests/support/ScratchDirectory.h"
#include "tools/SampleClip.h"

namespace vistorb::testing {
namespace {

void Concatenate(const std::string& first, const std::string& second, const std::string& to) {
  std::ofstream out(to, std::ios::binary);
  for (const std::string& part : {first, second}) {
    std::ifstream in(part, std::ios::binary);
    out << in.rdbuf();
  }
}

TEST(PhotoFormatTest, APhotoIsToldByItsContentAsASingleStillPicture) {
  const ScratchDirectory scratch;
  const cv::Mat picture = PaintLensPicture(320, 240, 160, 120, 100);
  WriteLensPhoto("photo.jpg", PhotoFormat::Jpeg, picture);
  WriteLensPhoto("photo.png", PhotoFormat::Png, picture, {false, 1});
  WriteLensPhoto("a-jpeg-named.mp4", PhotoFormat::Jpeg, picture, {false, 1});
  // A camera's Multi-Picture JPEG holds more pictures behind the photo; the photo is
  // the first, whatever the file's name.
  Concatenate("photo.jpg", "photo.jpg", "two-pictures.jpg");
  Concatenate("photo.jpg", "photo.jpg", "two-pictures.dat");
  SampleClipOptions motionJpeg;
  motionJpeg.codec = SampleClipOptions::Codec::Mjpeg;
  motionJpeg.audio = false;
  motionJpeg.frameCount = 3;
  ASSERT_EQ(WriteSampleClip("motion.avi", motionJpeg), "");
  SampleClipOptions oneFrame;
  oneFrame.audio = false;
  oneFrame.frameCount = 1;
  ASSERT_EQ(WriteSampleClip("one-frame.mp4", oneFrame), "");
  std::ofstream("notes.txt") << "not a picture\n";

  const struct {
    const char* path;
    std::optional<PhotoFormat> format;
  } cases[] = {
      {"photo.jpg", PhotoFormat::Jpeg},        {"photo.png", PhotoFormat::Png},
      {"a-jpeg-named.mp4", PhotoFormat::Jpeg}, {"two-pictures.jpg", PhotoFormat::Jpeg},
      {"two-pictures.dat", PhotoFormat::Jpeg}, {"motion.avi", std::nullopt},
      {"one-frame.mp4", std::nullopt},         {"notes.txt", std::nullopt},
  };
  for (const auto& photoCase : cases) {
    EXPECT_EQ(PhotoFormatOf(ProbeMedia(photoCase.path)), photoCase.format) << photoCase.path;
  }
}

TEST(PhotoFormatTest, AnOutputsFormatFollowsItsExtensionInAnyCase) {
  const struct {
    const char* path;
    std::optional<PhotoFormat> format;
  } cases[] = {
      {"pano.jpg", PhotoFormat::Jpeg}, {"out/PANO.JPEG", PhotoFormat::Jpeg},
      {"pano.Png", PhotoFormat::Png},  {"pano.mp4", std::nullopt},
      {"pano", std::nullopt},          {"pano.jpg.mov", std::nullopt},
      {".png", std::nullopt},
  };
  for (const auto& nameCase : cases) {
    EXPECT_EQ(PhotoFormatOfName(nameCase.path), nameCase.format) << nameCase.path;
  }
}

}  // namespace
}  // namespace vistorb::testing
