// SPDX-License-Identifier: GPL-3.0-or-later
// Inputs and outputs that cannot be converted: each ends with its message (or none),
// no file claimed as good, and the Open button enabled once.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>

#include "conversion/ConvertVideo.h"
#include "tests/support/DecodeVideo.h"
#include "tests/support/MediaFile.h"
#include "tests/support/RecordingEvents.h"
#include "tests/support/ScratchDirectory.h"
#include "tests/support/TestClips.h"
#include "tools/SampleClip.h"

namespace vistorb {
namespace {

using testing::RecordingEvents;
using testing::ScratchDirectory;

SampleClipOptions SmallClip() {
  SampleClipOptions clip;
  clip.width = 320;
  clip.height = 240;
  clip.lensRadius = 100;
  clip.frameCount = 10;
  clip.framesPerSecond = 15;
  return clip;
}

void WriteClip(const std::string& path, SampleClipOptions clip) {
  ASSERT_EQ(WriteSampleClip(path, clip), "");
}

struct FailureCase {
  const char* name;
  // Makes the input in the folder and returns its path.
  std::function<std::string(const ScratchDirectory&)> makeInput;
  // The output path within the folder.
  std::function<std::string(const ScratchDirectory&)> outputPath;
  bool reportIllegalInputPath;
  std::vector<std::string> messages;
  bool outputFileCreated;
};

std::string OutputInFolder(const ScratchDirectory& folder) { return folder.Path("temp.mp4"); }

const FailureCase kFailures[] = {
    {"MissingInput",
     [](const ScratchDirectory& folder) { return folder.Path("missing.mp4"); },
     OutputInFolder,
     false,
     {},
     false},
    {"MissingInputGerman",
     [](const ScratchDirectory& folder) { return folder.Path("missing.mp4"); },
     OutputInFolder,
     true,
     {"Your input path is illegal. Please enter a valid path!"},
     false},
    {"NotAVideo",
     [](const ScratchDirectory& folder) {
       testing::WriteRandomBytes(folder.Path("noise.mp4"), 64 * 1024);
       return folder.Path("noise.mp4");
     },
     OutputInFolder,
     false,
     {},
     false},
    // FFmpeg's tty reader takes any text for a terminal's screen.
    {"Text",
     [](const ScratchDirectory& folder) {
       std::string text;
       for (int line = 0; line < 40; ++line) text += "A line of a README, as any text has.\n";
       testing::WriteFile(folder.Path("README.txt"), text);
       return folder.Path("README.txt");
     },
     OutputInFolder,
     false,
     {"The input has no video stream."},
     false},
    {"TruncatedMp4WithoutIndex",
     [](const ScratchDirectory& folder) {
       WriteClip(folder.Path("whole.mp4"), SmallClip());
       testing::WriteTruncatedCopy(folder.Path("whole.mp4"), folder.Path("cut.mp4"), 0.5);
       return folder.Path("cut.mp4");
     },
     OutputInFolder,
     false,
     {},
     false},
    {"AudioOnly",
     [](const ScratchDirectory& folder) {
       WriteClip(folder.Path("both.mp4"), SmallClip());
       EXPECT_TRUE(testing::Remux(folder.Path("both.mp4"), folder.Path("tone.m4a"),
                                  {.keepStreamsOf = AVMEDIA_TYPE_AUDIO}));
       return folder.Path("tone.m4a");
     },
     OutputInFolder,
     false,
     {"The input has no video stream."},
     false},
    {"VideoWithoutPictures",
     [](const ScratchDirectory& folder) {
       WriteClip(folder.Path("both.mp4"), SmallClip());
       EXPECT_TRUE(testing::Remux(folder.Path("both.mp4"), folder.Path("empty.mkv"),
                                  {.dropPacketsOf = AVMEDIA_TYPE_VIDEO}));
       return folder.Path("empty.mkv");
     },
     OutputInFolder,
     false,
     {"No picture could be decoded from the input video."},
     false},
    {"AllBlack",
     [](const ScratchDirectory& folder) {
       SampleClipOptions clip = SmallClip();
       clip.lens = false;
       WriteClip(folder.Path("black.mp4"), clip);
       return folder.Path("black.mp4");
     },
     OutputInFolder,
     false,
     {"No lens was found in the first 10 seconds of the video."},
     false},
    {"OutputFolderMissing",
     [](const ScratchDirectory& folder) {
       WriteClip(folder.Path("in.mp4"), SmallClip());
       return folder.Path("in.mp4");
     },
     [](const ScratchDirectory& folder) { return folder.Path("no such folder/temp.mp4"); },
     false,
     {"Could not open output URL outPath "},
     false},
    {"OutputDeviceFull",
     [](const ScratchDirectory& folder) {
       WriteClip(folder.Path("in.mp4"), SmallClip());
       return folder.Path("in.mp4");
     },
     [](const ScratchDirectory& folder) {
       const std::string output = folder.Path("temp.mp4");
       EXPECT_EQ(symlink("/dev/full", output.c_str()), 0);
       return output;
     },
     false,
     {"Error occurred when opening output URL"},
     true},
    {"OutputNameWithoutContainer",
     [](const ScratchDirectory& folder) {
       WriteClip(folder.Path("in.mp4"), SmallClip());
       return folder.Path("in.mp4");
     },
     [](const ScratchDirectory& folder) { return folder.Path("temp.unknown-container"); },
     false,
     {},
     false},
};

class ConvertVideoFailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ConvertVideoFailureTest, StopsWithItsMessage) {
  const FailureCase& failure = GetParam();
  ScratchDirectory folder;
  const std::string input = failure.makeInput(folder);
  const std::string output = failure.outputPath(folder);
  RecordingEvents window;
  SharedSettings settings;
  TranscodeOptions options;
  options.input.reportIllegalInputPath = failure.reportIllegalInputPath;

  EXPECT_EQ(ConvertVideo(input, output, window, settings, options).result, TranscodeResult::Failed);
  EXPECT_EQ(window.messages(), failure.messages);
  EXPECT_EQ(std::filesystem::exists(output), failure.outputFileCreated);
}

INSTANTIATE_TEST_SUITE_P(Inputs, ConvertVideoFailureTest, ::testing::ValuesIn(kFailures),
                         [](const auto& param) { return std::string(param.param.name); });

// A disk that fills up part way: the first write that fails tells the system's reason,
// once and in the output's name (the settings'), the output halts, the count is shown,
// and the conversion does not claim success. A file-size limit stands in for the disk.
TEST(ConvertVideoDiskFull, ReportsWriteFailures) {
  ScratchDirectory folder;
  SampleClipOptions clip = SmallClip();
  clip.frameCount = 200;  // past the muxer's 256 KiB write buffer
  WriteClip(folder.Path("in.mp4"), clip);
  RecordingEvents window;
  SharedSettings settings;

  rlimit original{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &original), 0);
  const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limited = original;
  limited.rlim_cur = 10000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  const TranscodeResult result =
      ConvertVideo(folder.Path("in.mp4"), folder.Path("temp.mp4"), window, settings).result;
  setrlimit(RLIMIT_FSIZE, &original);
  std::signal(SIGXFSZ, previousHandler);

  EXPECT_EQ(result, TranscodeResult::Failed);
  const auto messages = window.messages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0], "Vistorb.mp4: cannot be written: File too large");
  EXPECT_EQ(messages[1], "1 frames failed to save correctly!");
}

// What survives of a cut file is converted; what is missing is simply not there.
TEST(ConvertVideoTruncated, ConvertsWhatDecodes) {
  ScratchDirectory folder;
  SampleClipOptions clip = SmallClip();
  clip.frameCount = 15;
  WriteClip(folder.Path("whole.mkv"), clip);
  testing::WriteTruncatedCopy(folder.Path("whole.mkv"), folder.Path("cut.mkv"), 0.6);
  RecordingEvents window;
  SharedSettings settings;

  const TranscodeResult result =
      ConvertVideo(folder.Path("cut.mkv"), folder.Path("temp.mp4"), window, settings).result;
  const auto messages = window.messages();
  if (result == TranscodeResult::Failed) {
    // Only a picture the decoder rejected may fail, and it is counted.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find(" frames failed to save correctly!"), std::string::npos);
  } else {
    EXPECT_EQ(result, TranscodeResult::Succeeded);
    EXPECT_TRUE(messages.empty());
  }
  const auto pictures = testing::DecodeVideoAsBgr(folder.Path("temp.mp4"));
  EXPECT_GT(pictures.size(), 0u);
  EXPECT_LT(pictures.size(), 15u);
  EXPECT_EQ(pictures.size(), testing::DecodeVideoAsBgr(folder.Path("cut.mkv")).size());
}

// A cut file that still tells its whole length (an MP4 with its index first, a
// Matroska file with its length in its header) ends early, by what it promised for
// the span converted; one that tells only what it holds (MPEG-TS), or a span that
// its pictures cover, does not. Every picture counted was written.
TEST(ConvertVideoTruncated, TellsWhenThePicturesEndEarly) {
  ScratchDirectory folder;
  SampleClipOptions clip = SmallClip();
  clip.frameCount = 60;  // 4 s
  WriteClip(folder.Path("whole.mp4"), clip);
  ASSERT_TRUE(
      testing::Remux(folder.Path("whole.mp4"), folder.Path("indexed.mp4"), {.indexFirst = true}));
  ASSERT_TRUE(testing::Remux(folder.Path("whole.mp4"), folder.Path("whole.mkv")));
  ASSERT_TRUE(testing::Remux(folder.Path("whole.mp4"), folder.Path("whole.ts")));
  for (const char* name : {"indexed.mp4", "whole.mkv", "whole.ts"}) {
    testing::WriteTruncatedCopy(folder.Path(name), folder.Path(std::string("cut-") + name), 0.5);
  }
  const struct Case {
    const char* input;
    double startSeconds;
    double durationSeconds;
    bool endedEarly;
    std::int32_t expected;  // -1: whatever the input's estimate gives
  } cases[] = {
      {"whole.mp4", 0.0, 0.0, false, 60},       {"cut-indexed.mp4", 0.0, 0.0, true, 60},
      {"cut-whole.mkv", 0.0, 0.0, true, -1},    {"cut-whole.ts", 0.0, 0.0, false, -1},
      {"cut-indexed.mp4", 0.0, 1.0, false, 15}, {"cut-indexed.mp4", 1.0, 0.0, true, 45},
  };
  for (const Case& cut : cases) {
    SCOPED_TRACE(std::string(cut.input) + " from " + std::to_string(cut.startSeconds));
    RecordingEvents window;
    SharedSettings settings;
    TranscodeOptions options;
    options.input.startSeconds = cut.startSeconds;
    options.input.durationSeconds = cut.durationSeconds;

    const TranscodeEnd end =
        ConvertVideo(folder.Path(cut.input), folder.Path("out.mp4"), window, settings, options);

    // A packet cut in two may be lost on the way; the file is whole all the same.
    EXPECT_NE(end.result, TranscodeResult::Failed) << ::testing::PrintToString(window.messages());
    EXPECT_EQ(end.pictures.endedEarly, cut.endedEarly);
    if (cut.expected >= 0) {
      EXPECT_EQ(end.pictures.expected, cut.expected);
    }
    EXPECT_EQ(static_cast<std::size_t>(end.pictures.written),
              testing::DecodeVideoAsBgr(folder.Path("out.mp4")).size());
    if (cut.endedEarly) {
      EXPECT_LT(end.pictures.written, end.pictures.expected * 3 / 4);
    }
  }
}

}  // namespace
}  // namespace vistorb
