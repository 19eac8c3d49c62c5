// SPDX-License-Identifier: GPL-3.0-or-later
// vistorb-convert on photos: a photo becomes a photo of the format its output's
// name asks for, a folder's photos and videos each by their kind, the preview of a
// photo, the photo opened once for the plan and once for the work, and the usage
// errors of photo outputs and --quality.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cli/RunConvert.h"
#include "tests/support/LensPhotos.h"
#include "tests/support/ScratchDirectory.h"
#include "tools/SampleClip.h"

namespace vistorb {
namespace {

namespace fs = std::filesystem;
using testing::Contains;
using testing::Convert;
using testing::ProgramResult;

// The file's first bytes: a JPEG's start of image or a PNG's signature.
std::string FormatOfFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  char start[8] = {};
  file.read(start, sizeof start);
  if (static_cast<unsigned char>(start[0]) == 0xFF && static_cast<unsigned char>(start[1]) == 0xD8)
    return "jpeg";
  if (std::string(start + 1, 3) == "PNG") return "png";
  return "other";
}

class ConvertPhotoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const cv::Mat picture = testing::PaintLensPicture(320, 240, 160, 120, 100);
    testing::WriteLensPhoto("photo.jpg", PhotoFormat::Jpeg, picture);
    testing::WriteLensPhoto("photo.png", PhotoFormat::Png, picture);
  }
  testing::ScratchDirectory scratch_;
};

TEST_F(ConvertPhotoTest, APhotoBecomesAPhotoOfTheFormatItsOutputNames) {
  const struct {
    std::vector<std::string> arguments;
    const char* output;
    const char* format;
  } cases[] = {
      {{"photo.jpg"}, "Vistorb.jpg", "jpeg"},
      {{"photo.png"}, "Vistorb.png", "png"},
      {{"photo.png", "-o", "pano.JPEG"}, "pano.JPEG", "jpeg"},
      {{"photo.jpg", "-o", "pano.png"}, "pano.png", "png"},
      {{"photo.jpg", "-d", "out"}, "out/photo-360.jpg", "jpeg"},
      {{"photo.png", "-d", "out"}, "out/photo-360.png", "png"},
  };
  for (const auto& photoCase : cases) {
    SCOPED_TRACE(photoCase.output);
    const ProgramResult result = Convert(photoCase.arguments);
    EXPECT_EQ(result.exitStatus, 0) << result.standardError;
    EXPECT_TRUE(Contains(result.standardError, photoCase.arguments.front() + ": completed!\n"));
    EXPECT_EQ(FormatOfFile(photoCase.output), photoCase.format);
  }
}

TEST_F(ConvertPhotoTest, QualityTradesSizeForFidelityFromOneToAHundred) {
  ASSERT_EQ(Convert({"photo.jpg", "--quality", "1", "-o", "low.jpg"}).exitStatus, 0);
  ASSERT_EQ(Convert({"photo.jpg", "--quality=100", "-o", "high.jpg"}).exitStatus, 0);
  ASSERT_EQ(Convert({"photo.jpg", "-o", "default.jpg"}).exitStatus, 0);
  EXPECT_LT(fs::file_size("low.jpg"), fs::file_size("default.jpg"));
  EXPECT_LT(fs::file_size("default.jpg"), fs::file_size("high.jpg"));
}

// Each by its kind, also with both at once.
TEST_F(ConvertPhotoTest, AFolderConvertsItsPhotosAndVideosEachByItsKind) {
  fs::create_directory("mixed");
  fs::copy_file("photo.jpg", "mixed/photo.jpg");
  SampleClipOptions clip;
  clip.frameCount = 3;
  ASSERT_EQ(WriteSampleClip("mixed/clip.mp4", clip), "");
  for (const char* jobs : {"1", "2"}) {
    SCOPED_TRACE(std::string("--jobs ") + jobs);
    const std::string folder = std::string("out-") + jobs;
    const ProgramResult result = Convert({"-j", jobs, "-d", folder, "mixed"});
    EXPECT_EQ(result.exitStatus, 0) << result.standardError;
    EXPECT_EQ(FormatOfFile(folder + "/photo-360.jpg"), "jpeg");
    EXPECT_EQ(FormatOfFile(folder + "/clip-360.mp4"), "other");
    EXPECT_GT(fs::file_size(folder + "/clip-360.mp4"), 1000u);
  }
}

TEST_F(ConvertPhotoTest, ThePreviewOfAPhotoIsAPng) {
  const ProgramResult result = Convert({"--preview", "look.png", "photo.jpg"});
  EXPECT_EQ(result.exitStatus, 0) << result.standardError;
  EXPECT_EQ(FormatOfFile("look.png"), "png");
  EXPECT_FALSE(fs::exists("Vistorb.jpg"));
}

// A file that appears at the output while the photo is made is kept; the photo goes
// beside it, and the message says it is the photo. The file appears as soon as the
// conversion has made its work folder, long before the photo is done.
TEST_F(ConvertPhotoTest, APhotoWhoseNameIsTakenMeanwhileGoesBesideIt) {
  testing::WriteLensPhoto("large.jpg", PhotoFormat::Jpeg,
                          testing::PaintLensPicture(1920, 1440, 960, 720, 700));
  const int watch = inotify_init1(IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, ".", IN_CREATE), 0);
  testing::RunningProgram program(VISTORB_CONVERT_PATH, {"large.jpg"});
  for (bool made = false; !made;) {
    alignas(inotify_event) char events[4096];
    pollfd ready{watch, POLLIN, 0};
    ASSERT_EQ(poll(&ready, 1, 120'000), 1) << "no work folder was made";
    const ssize_t length = read(watch, events, sizeof events);
    ASSERT_GT(length, 0);
    for (ssize_t offset = 0; offset < length;) {
      const auto* event = reinterpret_cast<const inotify_event*>(events + offset);
      made = made || (event->len > 0 && std::string(event->name).starts_with(".vistorb-"));
      offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  close(watch);
  testing::WriteFile("Vistorb.jpg", "someone else's");
  const ProgramResult result = program.Wait();

  EXPECT_EQ(result.exitStatus, 0) << result.standardError;
  EXPECT_TRUE(Contains(result.standardError,
                       "large.jpg: Vistorb.jpg appeared during the conversion and is kept; "
                       "the photo is Vistorb-2.jpg\n"))
      << result.standardError;
  EXPECT_EQ(testing::ReadFile("Vistorb.jpg"), "someone else's");
  EXPECT_EQ(FormatOfFile("Vistorb-2.jpg"), "jpeg");
}

TEST_F(ConvertPhotoTest, PhotoFailuresSayWhy) {
  testing::WriteLensPhoto("dark.jpg", PhotoFormat::Jpeg,
                          cv::Mat(240, 320, CV_8UC3, cv::Scalar(10, 10, 10)));
  const ProgramResult noLens = Convert({"dark.jpg"});
  EXPECT_EQ(noLens.exitStatus, 1);
  EXPECT_TRUE(Contains(noLens.standardError, "No lens was found in the photo."))
      << noLens.standardError;

  std::ifstream whole("photo.png", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(whole)), std::istreambuf_iterator<char>());
  // The picture's data (not a metadata chunk) no longer matches its checksum.
  const std::size_t pictureData = bytes.find("IDAT");
  ASSERT_NE(pictureData, std::string::npos);
  bytes[pictureData + 8] ^= 0x5A;
  testing::WriteFile("damaged.png", bytes);
  const ProgramResult damaged = Convert({"damaged.png", "-o", "damaged-360.png"});
  EXPECT_EQ(damaged.exitStatus, 1);
  EXPECT_TRUE(Contains(damaged.standardError, "The photo cannot be converted: "))
      << damaged.standardError;
  EXPECT_FALSE(fs::exists("damaged-360.png"));
}

// strace shows every open of the photo: each one an input's (non-blocking, after the
// check for a regular file), once for the plan's probe and once for the conversion
// or the preview, which read its header, its metadata and its picture through that
// one descriptor.
TEST_F(ConvertPhotoTest, APhotoIsOpenedOnceForThePlanAndOnceForTheWork) {
  if (testing::RunProgram("strace", {"-V"}).exitStatus != 0) {
    GTEST_SKIP() << "strace is missing (scripts/install-deps installs it)";
  }
  // The camera's metadata, turned: the orientation and the blocks are read too.
  testing::WriteLensPhoto("camera.jpg", PhotoFormat::Jpeg,
                          testing::PaintLensPicture(240, 320, 120, 160, 100), {true, 6});
  // LeakSanitizer cannot run under ptrace: the traced program leaves it out.
  const char* sanitizerOptions = std::getenv("ASAN_OPTIONS");
  const std::string withoutLeakCheck =
      std::string("ASAN_OPTIONS=") + (sanitizerOptions ? sanitizerOptions : "") + ":detect_leaks=0";
  const struct {
    const char* input;
    std::vector<std::string> arguments;
  } cases[] = {
      {"camera.jpg", {"-o", "pano.jpg"}},
      {"photo.png", {"-o", "pano.png"}},
      {"camera.jpg", {"--preview", "look.png"}},
  };
  for (const auto& traceCase : cases) {
    SCOPED_TRACE(std::string(traceCase.input) + " " + traceCase.arguments.front());
    std::vector<std::string> arguments = {withoutLeakCheck, "strace", "-f", "-qq", "-o",
                                          "trace.txt"};
    arguments.insert(arguments.end(),
                     {"-e", "trace=open,openat,creat", VISTORB_CONVERT_PATH, "-y"});
    arguments.insert(arguments.end(), traceCase.arguments.begin(), traceCase.arguments.end());
    arguments.push_back(traceCase.input);
    const testing::ProgramResult traced = testing::RunProgram("env", arguments);
    ASSERT_EQ(traced.exitStatus, 0) << traced.standardError;
    std::vector<std::string> opens;
    std::istringstream trace(testing::ReadFile("trace.txt"));
    for (std::string line; std::getline(trace, line);) {
      if (Contains(line, std::string("\"") + traceCase.input + "\"")) opens.push_back(line);
    }
    EXPECT_EQ(opens.size(), 2u) << testing::ReadFile("trace.txt");
    for (const std::string& open : opens) EXPECT_TRUE(Contains(open, "O_NONBLOCK")) << open;
  }
}

TEST_F(ConvertPhotoTest, PhotoUsageErrorsSayWhatIsWrong) {
  const struct {
    std::vector<std::string> arguments;
    const char* message;
  } cases[] = {
      {{"photo.jpg", "-o", "pano.mp4"}, "needs the extension .jpg, .jpeg or .png, not .mp4"},
      {{"photo.png", "-o", "pano"}, "needs the extension .jpg, .jpeg or .png"},
      {{"photo.jpg", "--quality", "0"}, "--quality needs a whole number from 1 to 100, not '0'"},
      {{"photo.jpg", "--quality", "101"}, "--quality needs a whole number from 1 to 100"},
      {{"photo.jpg", "--quality", "9.5"}, "--quality needs a whole number from 1 to 100"},
      {{"photo.jpg", "--quality"}, "--quality needs a value"},
  };
  for (const auto& usageCase : cases) {
    SCOPED_TRACE(usageCase.arguments.back());
    const ProgramResult result = Convert(usageCase.arguments);
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_TRUE(Contains(result.standardError, usageCase.message)) << result.standardError;
  }
  EXPECT_FALSE(fs::exists("pano.mp4"));
  EXPECT_FALSE(fs::exists("Vistorb.jpg"));
}

}  // namespace
}  // namespace vistorb
