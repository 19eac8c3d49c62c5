// SPDX-License-Identifier: GPL-3.0-or-later
// vistorb-convert on photos at the limits: a disk that fills while the photo is
// written (the photo of an earlier run kept, with -y too), a file-size limit,
// photos whose canvas does not fit (refused from their header, before a pixel is
// decoded, with the figures and a --max-width that fits), --max-width for photos,
// what an 8-bit RGB output says of a 16-bit or transparent PNG, and, for a photo
// and a video alike, that what is placed is on the disk before and after its rename.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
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
using testing::CountIntermediateFiles;
using testing::ProgramResult;
using testing::ReadFile;
using testing::RunProgram;
using testing::WriteFile;

constexpr rlim_t kMebibyte = 1024 * 1024;

// Where text appears in output, and that it appears there once.
bool ContainsOnce(const std::string& output, const std::string& text) {
  const std::size_t first = output.find(text);
  return first != std::string::npos && output.find(text, first + 1) == std::string::npos;
}

// A JPEG whose frame header states another size: its picture data stays that of a
// small lens photo (without metadata, whose thumbnail would have a frame header of
// its own), so a decoder would find it damaged.
void WriteJpegStating(const std::string& to, int width, int height) {
  testing::WriteLensPhoto("small.jpg", PhotoFormat::Jpeg,
                          testing::PaintLensPicture(320, 240, 160, 120, 100), {false, 1});
  std::string bytes = ReadFile("small.jpg");
  const std::size_t frame = bytes.find("\xFF\xC0");
  ASSERT_NE(frame, std::string::npos);
  bytes[frame + 5] = static_cast<char>(height >> 8);
  bytes[frame + 6] = static_cast<char>(height & 0xFF);
  bytes[frame + 7] = static_cast<char>(width >> 8);
  bytes[frame + 8] = static_cast<char>(width & 0xFF);
  WriteFile(to, bytes);
}

std::string StreamEntry(const std::string& path, const char* entry) {
  const ProgramResult probe = RunProgram(
      "ffprobe",
      {"-v", "error", "-show_entries", std::string("stream=") + entry, "-of", "csv=p=0", path});
  std::string value = probe.standardOutput;
  while (!value.empty() && value.back() == '\n') value.pop_back();
  return value;
}

class ConvertPhotoLimitsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::WriteLensPhoto("photo.jpg", PhotoFormat::Jpeg,
                            testing::PaintLensPicture(320, 240, 160, 120, 100));
  }
  testing::ScratchDirectory scratch_;
};

// A file system that fills while the photo is written: the write's reason once,
// exit 1, nothing placed, the work folder gone, and the photo an earlier run left
// there unchanged, whether -y would have replaced it or the new photo was to go
// beside it. A real full tmpfs where the test may mount one; a file-size limit,
// which fails the same write, where it may not.
TEST_F(ConvertPhotoLimitsTest, AFullDiskKeepsTheEarlierPhoto) {
  ASSERT_EQ(Convert({"-o", "earlier.jpg", "photo.jpg"}).exitStatus, 0);
  const std::string earlier = ReadFile("earlier.jpg");
  fs::create_directory("full");
  testing::ProgramLimits limits;
  std::string reason = "No space left on device";
  // Room for the earlier photo and one page more: the new photo, as large, does not fit.
  const std::string size = "size=" + std::to_string((earlier.size() / 4096 + 2) * 4096);
  const bool mounted = mount("tmpfs", "full", "tmpfs", 0, size.c_str()) == 0;
  if (!mounted) {
    std::printf("no tmpfs can be mounted here (%s): a file-size limit instead\n",
                std::strerror(errno));
    limits.fileSizeBytes = earlier.size() / 2;
    reason = "File too large";
  }
  fs::copy_file("earlier.jpg", "full/pano.jpg");
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    const char* output;
  } cases[] = {
      {"-y over the earlier photo", {"-y", "-o", "full/pano.jpg", "photo.jpg"}, "full/pano.jpg"},
      {"beside the earlier photo", {"-o", "full/new.jpg", "photo.jpg"}, "full/new.jpg"},
  };
  for (const auto& fullCase : cases) {
    SCOPED_TRACE(fullCase.name);
    const ProgramResult result = Convert(fullCase.arguments, limits);
    EXPECT_EQ(result.exitStatus, 1) << result.standardError;
    EXPECT_TRUE(ContainsOnce(result.standardError, std::string("photo.jpg: ") + fullCase.output +
                                                       ": cannot be written: " + reason + "\n"))
        << result.standardError;
    EXPECT_TRUE(Contains(result.standardError, "photo.jpg: save fail !\n"));
    EXPECT_FALSE(Contains(result.standardError, "completed!"));
    EXPECT_EQ(ReadFile("full/pano.jpg"), earlier);
    EXPECT_FALSE(fs::exists("full/new.jpg"));
    EXPECT_EQ(CountIntermediateFiles("full"), 0) << "the work folder is removed";
  }
  if (mounted) umount2("full", MNT_DETACH);
}

// `ulimit -f`: the write fails with its reason and the program goes on to say so,
// never ended by SIGXFSZ; the work folder goes. (The video's case is among the
// failing writes of ConvertEdgesTest.)
TEST_F(ConvertPhotoLimitsTest, AFileSizeLimitFailsThePhotoWithItsReason) {
  fs::create_directory("out");
  testing::ProgramLimits limits;
  limits.fileSizeBytes = 8 * 1024;

  const ProgramResult result = Convert({"-o", "out/pano.jpg", "photo.jpg"}, limits);

  EXPECT_EQ(result.endSignal, 0) << result.standardError;
  EXPECT_EQ(result.exitStatus, 1) << result.standardError;
  EXPECT_TRUE(ContainsOnce(result.standardError,
                           "photo.jpg: out/pano.jpg: cannot be written: File too large\n"))
      << result.standardError;
  EXPECT_TRUE(fs::is_empty("out")) << "nothing placed, no work folder left";
}

// The header alone refuses them: what the decoder would find (a damaged picture)
// is never said, nothing is written, and the facts are given.
TEST_F(ConvertPhotoLimitsTest, APhotoWhoseCanvasDoesNotFitIsRefusedFromItsHeader) {
  const struct {
    const char* name;
    int width, height;
    std::vector<std::string> options;
    const char* output;
    const char* told;
  } cases[] = {
      {"a picture beyond FFmpeg's size check",
       17000,
       17000,
       {},
       "pano.jpg",
       "huge.jpg: the 17000 x 17000 picture is larger than the decoder reads\n"},
      {"a canvas beyond the PNG encoder's",
       16000,
       16000,
       {},
       "pano.png",
       "huge.jpg: a 50264 x 24000 canvas is larger than a PNG holds; --max-width "},
      {"a canvas taller than a JPEG holds",
       1300,
       1300,
       {"--mode", "0.01"},
       "pano.jpg",
       "huge.jpg: a 4084 x 65650 canvas is larger than a JPEG holds; --max-width "},
  };
  for (const auto& refusal : cases) {
    SCOPED_TRACE(refusal.name);
    WriteJpegStating("huge.jpg", refusal.width, refusal.height);
    std::vector<std::string> arguments = refusal.options;
    arguments.insert(arguments.end(), {"-o", refusal.output, "huge.jpg"});

    const ProgramResult result = Convert(arguments);

    EXPECT_EQ(result.exitStatus, 1) << result.standardError;
    EXPECT_TRUE(ContainsOnce(result.standardError, refusal.told)) << result.standardError;
    EXPECT_TRUE(Contains(result.standardError, "huge.jpg: save fail !\n"));
    EXPECT_FALSE(Contains(result.standardError, "cannot be converted")) << "never decoded";
    EXPECT_FALSE(fs::exists(refusal.output));
  }
}

// Memory: a canvas beyond this conversion's share of what the process may take
// (here the address space under a limit) is refused with what it needs, what
// there is, and the --max-width whose canvas fits; with that --max-width the plan
// lets the photo through to the decoder (which finds the stated picture missing).
TEST_F(ConvertPhotoLimitsTest, AWidthThatFitsIsOfferedAndTakenForAPhoto) {
  if (!testing::kAddressSpaceLimitsApply) {
    GTEST_SKIP() << "a sanitizer's shadow memory cannot start under an address-space limit";
  }
  WriteJpegStating("huge.jpg", 16000, 16000);
  testing::ProgramLimits limits;
  limits.addressSpaceBytes = 6 * 1024 * kMebibyte;

  const ProgramResult refused = Convert({"-o", "pano.jpg", "huge.jpg"}, limits);

  EXPECT_EQ(refused.exitStatus, 1) << refused.standardError;
  const std::string start = "huge.jpg: a 50264 x 24000 canvas needs about ";
  const std::size_t line = refused.standardError.find(start);
  ASSERT_NE(line, std::string::npos) << refused.standardError;
  const std::size_t offer = refused.standardError.find(" available; --max-width ", line);
  ASSERT_NE(offer, std::string::npos) << refused.standardError;
  const std::string width = refused.standardError.substr(
      offer + 24, refused.standardError.find(' ', offer + 24) - offer - 24);
  EXPECT_FALSE(Contains(refused.standardError, "cannot be converted"));

  const ProgramResult narrower =
      Convert({"--max-width", width, "-o", "pano.jpg", "huge.jpg"}, limits);

  EXPECT_EQ(narrower.exitStatus, 1);
  EXPECT_FALSE(Contains(narrower.standardError, "canvas needs about")) << narrower.standardError;
  EXPECT_TRUE(Contains(narrower.standardError, "huge.jpg: The photo cannot be converted: "))
      << narrower.standardError;
}

TEST_F(ConvertPhotoLimitsTest, MaxWidthNarrowsAPhotoAsAVideo) {
  ASSERT_EQ(Convert({"-o", "full.jpg", "photo.jpg"}).exitStatus, 0);
  ASSERT_EQ(Convert({"--max-width", "400", "-o", "narrow.jpg", "photo.jpg"}).exitStatus, 0);
  EXPECT_EQ(StreamEntry("full.jpg", "width"), "628");
  EXPECT_EQ(StreamEntry("narrow.jpg", "width"), "400");
}

// The output is 8-bit RGB with square pixels (the PNG's pHYs 1:1, where FFmpeg's
// encoder would write 0:1 unasked); what it leaves of the input is said.
TEST_F(ConvertPhotoLimitsTest, ADeepTransparentPngSaysWhatItsPanoramaLeavesOut) {
  testing::WriteLensPhoto("photo.png", PhotoFormat::Png,
                          testing::PaintLensPicture(320, 240, 160, 120, 100));
  ASSERT_EQ(
      RunProgram("ffmpeg", {"-v", "error", "-i", "photo.png", "-pix_fmt", "rgba64be", "deep.png"})
          .exitStatus,
      0);
  const struct {
    const char* input;
    bool notes;
  } cases[] = {{"photo.png", false}, {"deep.png", true}};
  for (const auto& pngCase : cases) {
    SCOPED_TRACE(pngCase.input);
    const ProgramResult result = Convert({"-y", "-o", "pano.png", pngCase.input});
    EXPECT_EQ(result.exitStatus, 0) << result.standardError;
    EXPECT_EQ(Contains(result.standardError, "more than 8 bits a sample"), pngCase.notes)
        << result.standardError;
    EXPECT_EQ(Contains(result.standardError, "transparency (its alpha channel) is left out"),
              pngCase.notes);
    EXPECT_EQ(StreamEntry("pano.png", "pix_fmt"), "rgb24");
    EXPECT_EQ(StreamEntry("pano.png", "sample_aspect_ratio"), "1:1");
  }
}

// Whether strace's trace, from position on, shows a flush (fsync) of path that
// succeeded. A call that another thread's line interrupted ends on a line of its own
// ("PID <... fsync resumed>)   = 0").
bool FlushedAfter(const std::string& trace, std::size_t position, const std::string& path) {
  const std::size_t named = trace.find("<" + path + ">", position);
  if (named == std::string::npos) return false;
  const std::size_t lineStart = trace.rfind('\n', named) + 1;
  const std::string line = trace.substr(lineStart, trace.find('\n', named) - lineStart);
  if (!Contains(line, " fsync(")) return false;
  if (!Contains(line, "<unfinished ...>")) return Contains(line, ") = 0");
  const std::string pid = line.substr(0, line.find(' '));
  const std::size_t resumed = trace.find("\n" + pid + " <... fsync resumed>", named);
  return resumed != std::string::npos &&
         Contains(trace.substr(resumed, trace.find('\n', resumed + 1) - resumed), " = 0");
}

// strace shows the order of the system calls: the finished file flushed (fsync)
// before it is renamed into place, and the output's folder flushed after.
TEST_F(ConvertPhotoLimitsTest, WhatIsPlacedIsOnTheDiskBeforeAndAfterItsRename) {
  if (RunProgram("strace", {"-V"}).exitStatus != 0) {
    GTEST_SKIP() << "strace is missing (scripts/install-deps installs it)";
  }
  SampleClipOptions clip;
  clip.frameCount = 3;
  ASSERT_EQ(WriteSampleClip("clip.mp4", clip), "");
  fs::create_directory("out");
  const std::string folder = fs::absolute("out").lexically_normal().string();
  for (const char* input : {"photo.jpg", "clip.mp4"}) {
    SCOPED_TRACE(input);
    // LeakSanitizer cannot run under ptrace: the traced program leaves it out.
    const char* sanitizerOptions = std::getenv("ASAN_OPTIONS");
    const std::string withoutLeakCheck = std::string("ASAN_OPTIONS=") +
                                         (sanitizerOptions ? sanitizerOptions : "") +
                                         ":detect_leaks=0";
    const ProgramResult traced = RunProgram(
        "env", {withoutLeakCheck, "strace", "-f", "-y", "-e", "trace=fsync,rename,renameat2,link",
                "-o", "trace.txt", VISTORB_CONVERT_PATH, "-d", "out", input});
    ASSERT_EQ(traced.exitStatus, 0) << traced.standardError;
    const std::string trace = ReadFile("trace.txt");
    const std::string output = std::string("out/") + fs::path(input).stem().string() + "-360" +
                               fs::path(input).extension().string();
    // The rename (or link) that puts the output in place, and the file it moves.
    const std::size_t placed = trace.find("\"" + output + "\"");
    ASSERT_NE(placed, std::string::npos) << trace;
    const std::size_t callStart = trace.rfind('\n', placed) + 1;
    const std::size_t from = trace.find('"', callStart) + 1;
    const std::string finished = trace.substr(from, trace.find('"', from) - from);
    const std::string finishedName = fs::path(finished).filename().string();
    const std::size_t synced = trace.rfind("fsync(", callStart);
    ASSERT_NE(synced, std::string::npos) << trace;
    EXPECT_NE(trace.substr(synced, trace.find('\n', synced) - synced).find(finishedName + ">"),
              std::string::npos)
        << trace;
    EXPECT_TRUE(FlushedAfter(trace, placed, folder)) << trace;
  }
}

}  // namespace
}  // namespace vistorb
