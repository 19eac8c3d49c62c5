// SPDX-License-Identifier: GPL-3.0-or-later
// vistorb-convert on generated clips, with the real pipeline and our metadata
// module, checked with ffprobe.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cli/ProgramCopy.h"
#include "tests/cli/RunConvert.h"
#include "tests/support/FakeModules.h"
#include "tests/support/ScratchDirectory.h"
#include "tools/SampleClip.h"

namespace vistorb {
namespace {

using testing::Contains;
using testing::Convert;
using testing::CountIntermediateFiles;
using testing::ProgramResult;
using testing::RunProgram;

// ffprobe's view of one stream: "codec_name", "side_data_list.side_data.0.projection", ...
using ProbedStream = std::map<std::string, std::string>;

// Every stream of the file, from ffprobe's flat output (packets counted).
std::vector<ProbedStream> ProbeStreams(const std::string& path, std::string* warnings) {
  const ProgramResult probe = RunProgram(
      "ffprobe", {"-v", "warning", "-count_packets", "-show_streams", "-of", "flat", path});
  if (warnings != nullptr) *warnings = probe.standardError;
  std::vector<ProbedStream> streams;
  std::istringstream lines(probe.standardOutput);
  const std::string prefix = "streams.stream.";
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with(prefix)) continue;
    const std::size_t indexEnd = line.find('.', prefix.size());
    const std::size_t equals = line.find('=');
    if (indexEnd == std::string::npos || equals == std::string::npos) continue;
    const std::size_t index = std::stoul(line.substr(prefix.size(), indexEnd - prefix.size()));
    if (streams.size() <= index) streams.resize(index + 1);
    std::string value = line.substr(equals + 1);
    if (value.size() >= 2 && value.front() == '"') value = value.substr(1, value.size() - 2);
    streams[index][line.substr(indexEnd + 1, equals - indexEnd - 1)] = value;
  }
  return streams;
}

const ProbedStream* StreamOfType(const std::vector<ProbedStream>& streams, const char* type) {
  for (const ProbedStream& stream : streams) {
    if (stream.count("codec_type") != 0 && stream.at("codec_type") == type) return &stream;
  }
  return nullptr;
}

// The value of the side data entry of the given type, or "" when there is none.
std::string SideData(const ProbedStream& stream, const std::string& type, const char* key) {
  for (int entry = 0; entry < 8; ++entry) {
    const std::string base = "side_data_list.side_data." + std::to_string(entry) + ".";
    const auto found = stream.find(base + "side_data_type");
    if (found != stream.end() && found->second == type) {
      const auto value = stream.find(base + key);
      return value == stream.end() ? "" : value->second;
    }
  }
  return "";
}

class ConvertClipTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A lens of radius 100 in a 320 x 240 picture: the Cylinder strip is
    // trunc(100 * 2 pi) = 628 wide and 100 high, on a canvas of 628 x 300.
    SampleClipOptions clip;
    clip.lensRadius = 100;
    ASSERT_EQ(WriteSampleClip("clip.mp4", clip), "");
  }
  testing::ScratchDirectory scratch_;
};

// Quiet by default: our lines only; the library's own log comes with --verbose.
TEST_F(ConvertClipTest, ConvertsIntoASphericalMp4) {
  const ProgramResult result = Convert({"clip.mp4"});

  EXPECT_EQ(result.exitStatus, 0) << result.standardError;
  EXPECT_EQ(result.standardOutput, "");
  EXPECT_TRUE(result.standardError.starts_with("Converting clip.mp4 -> Vistorb.mp4\nprogress: "))
      << result.standardError;
  EXPECT_TRUE(
      result.standardError.ends_with("progress: 100% (10/10 frames)\nclip.mp4: completed!\n"))
      << result.standardError;
  for (const char* chatter : {"Input", "Output", "libx264", "temp-", "Stream #"}) {
    EXPECT_FALSE(Contains(result.standardError, chatter)) << chatter;
  }
  EXPECT_EQ(CountIntermediateFiles(), 0);

  std::string warnings;
  const std::vector<ProbedStream> output = ProbeStreams("Vistorb.mp4", &warnings);
  EXPECT_EQ(warnings, "");
  const ProbedStream* video = StreamOfType(output, "video");
  ASSERT_NE(video, nullptr);
  EXPECT_EQ(video->at("codec_name"), "h264");
  EXPECT_EQ(video->at("width"), "628");
  EXPECT_EQ(video->at("height"), "300");
  EXPECT_EQ(SideData(*video, "Spherical Mapping", "projection"), "equirectangular");
  EXPECT_EQ(SideData(*video, "Stereo 3D", "type"), "2D");

  const ProbedStream* audio = StreamOfType(output, "audio");
  const std::vector<ProbedStream> input = ProbeStreams("clip.mp4", nullptr);
  const ProbedStream* inputAudio = StreamOfType(input, "audio");
  ASSERT_NE(audio, nullptr);
  ASSERT_NE(inputAudio, nullptr);
  EXPECT_EQ(audio->at("codec_name"), "aac");
  EXPECT_EQ(audio->at("nb_read_packets"), inputAudio->at("nb_read_packets"));
}

// Layout options reach the engine (radius 100: strip 628 x 100); --threads reaches
// the encoder, as its own log line of options tells: by default the plan's threads
// (every core and the memory), with --threads 1 the window's one; and the decoder,
// as the thread plan that --verbose shows tells.
TEST_F(ConvertClipTest, OptionsReachTheEngineAndTheEncoder) {
  struct Case {
    std::vector<std::string> options;
    const char* width;
    const char* height;
    const char* encoderThreads;  // in the encoder's log; nullptr: any
    const char* decoderThreads;
  } cases[] = {
      {{}, "628", "300", nullptr, "4"},
      {{"--threads", "1"}, "628", "300", " threads=1 ", "1"},
      {{"--compress-width", "--threads=1"}, "314", "300", " threads=1 ", "1"},
      // Filler 100 / 1.5714285 = 63, canvas 163 made even.
      {{"--mode", "panorama"}, "628", "162", nullptr, "4"},
      {{"--mode", "2", "--compress-width"}, "314", "150", nullptr, "4"},
      {{"--mode", "cylinder", "--threads", "3"}, "628", "300", " threads=3 ", "3"},
      {{"--threads", "0"}, "628", "300", nullptr, "4"},
  };
  for (const Case& optionCase : cases) {
    SCOPED_TRACE(::testing::PrintToString(optionCase.options));
    std::vector<std::string> arguments = optionCase.options;
    arguments.insert(arguments.end(), {"--verbose", "-y", "-o", "out.mp4", "clip.mp4"});

    const ProgramResult result = Convert(arguments);

    EXPECT_EQ(result.exitStatus, 0) << result.standardError;
    const std::vector<ProbedStream> output = ProbeStreams("out.mp4", nullptr);
    const ProbedStream* video = StreamOfType(output, "video");
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->at("width"), optionCase.width);
    EXPECT_EQ(video->at("height"), optionCase.height);
    if (optionCase.encoderThreads != nullptr) {
      EXPECT_TRUE(Contains(result.standardError, optionCase.encoderThreads));
    }
    EXPECT_TRUE(Contains(result.standardError, "clip.mp4: encoder plan: ")) << result.standardError;
    // The rest of the plan beside it.
    EXPECT_TRUE(Contains(result.standardError, std::string("clip.mp4: thread plan: decoder ") +
                                                   optionCase.decoderThreads + ", "))
        << result.standardError;
  }
}

TEST_F(ConvertClipTest, VerboseShowsTheAttributesAndTheLibrariesLog) {
  const ProgramResult result = Convert({"-v", "clip.mp4"});

  EXPECT_EQ(result.exitStatus, 0) << result.standardError;
  for (const char* line :
       {"clip.mp4: input 320 x 240\n", "clip.mp4: output 628 x 300, Vistorb.mp4\n",
        "Input #0, mov,mp4", "[libx264 @ ", " kb/s:", "clip.mp4: completed!\n"}) {
    EXPECT_TRUE(Contains(result.standardError, line)) << line << " in " << result.standardError;
  }
}

// Camera clips bring no library warning of our own making (the scaler's, the
// output's) to the default output: full-range pictures, as phones and MJPEG
// cameras write them, and cover art.
TEST_F(ConvertClipTest, CameraClipsShowOnlyOurLines) {
  const auto sample = [](const char* name, SampleClipOptions::Codec codec) {
    SampleClipOptions clip;
    clip.fullRange = true;
    clip.codec = codec;
    return WriteSampleClip(name, clip);
  };
  const auto withCover = [](const char* name, SampleClipOptions::Codec) {
    const ProgramResult made = RunProgram("ffmpeg", {"-v",
                                                     "error",
                                                     "-i",
                                                     "clip.mp4",
                                                     "-f",
                                                     "lavfi",
                                                     "-i",
                                                     "color=size=32x32:duration=0.1",
                                                     "-map",
                                                     "0",
                                                     "-map",
                                                     "1",
                                                     "-frames:v:1",
                                                     "1",
                                                     "-c",
                                                     "copy",
                                                     "-c:v:1",
                                                     "mjpeg",
                                                     "-disposition:v:1",
                                                     "attached_pic",
                                                     name});
    return made.exitStatus == 0 ? std::string() : made.standardError;
  };
  using Make = std::function<std::string(const char*, SampleClipOptions::Codec)>;
  const struct Case {
    const char* name;
    SampleClipOptions::Codec codec;
    Make make;
  } cases[] = {
      {"full.mp4", SampleClipOptions::Codec::H264, sample},
      {"full.avi", SampleClipOptions::Codec::Mjpeg, sample},
      {"cover.mp4", SampleClipOptions::Codec::H264, withCover},
  };
  for (const Case& clipCase : cases) {
    SCOPED_TRACE(clipCase.name);
    ASSERT_EQ(clipCase.make(clipCase.name, clipCase.codec), "");
    const ProgramResult result = Convert({"-y", "-o", "out.mp4", clipCase.name});
    EXPECT_EQ(result.exitStatus, 0) << result.standardError;
    for (const char* warning : {"[swscaler @", "[mp4 @"}) {
      EXPECT_FALSE(Contains(result.standardError, warning)) << result.standardError;
    }
    EXPECT_TRUE(Contains(result.standardError, std::string(clipCase.name) + ": completed!\n"));
  }
}

TEST_F(ConvertClipTest, QuietShowsNothingWhenAllGoesWell) {
  const ProgramResult result = Convert({"--quiet", "-o", "out.mp4", "clip.mp4"});

  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.standardError, "");
  EXPECT_TRUE(std::filesystem::exists("out.mp4"));
}

TEST_F(ConvertClipTest, FolderTakesSeveralInputsAndReportsEach) {
  std::filesystem::copy_file("clip.mp4", "second.mp4");
  std::filesystem::create_directory("out");

  const ProgramResult converted = Convert({"-d", "out", "clip.mp4", "second.mp4"});

  EXPECT_EQ(converted.exitStatus, 0) << converted.standardError;
  EXPECT_TRUE(Contains(converted.standardError, "clip.mp4: completed!\n"));
  EXPECT_TRUE(Contains(converted.standardError, "second.mp4: completed!\n"));
  EXPECT_TRUE(std::filesystem::exists("out/clip-360.mp4"));
  EXPECT_TRUE(std::filesystem::exists("out/second-360.mp4"));

  const ProgramResult oneFailed = Convert({"-y", "-d", "out", "missing.mp4", "clip.mp4"});

  EXPECT_EQ(oneFailed.exitStatus, 1);
  EXPECT_TRUE(Contains(oneFailed.standardError, "missing.mp4: save fail !\n"));
  EXPECT_TRUE(Contains(oneFailed.standardError, "clip.mp4: completed!\n"));
  EXPECT_FALSE(std::filesystem::exists("out/missing-360.mp4"));
  EXPECT_EQ(CountIntermediateFiles(), 0);
}

// On a terminal the progress is one bar redrawn in place, wiped before the outcome.
// script(1) gives the program a terminal and copies what it shows to our file.
TEST_F(ConvertClipTest, TerminalShowsAProgressBar) {
  SampleClipOptions longerClip;
  longerClip.width = 640;
  longerClip.height = 480;
  longerClip.frameCount = 300;
  ASSERT_EQ(WriteSampleClip("longer.mp4", longerClip), "");

  const ProgramResult result =
      RunProgram("script", {"--quiet", "--return", "--command",
                            std::string("'") + VISTORB_CONVERT_PATH + "' longer.mp4", "/dev/null"});

  EXPECT_EQ(result.exitStatus, 0) << result.standardOutput;
  const std::string& screen = result.standardOutput;
  EXPECT_TRUE(Contains(screen, "\r\033[K[#")) << screen;
  EXPECT_TRUE(Contains(screen, " frames  ")) << screen;
  EXPECT_TRUE(Contains(screen, " fps ")) << screen;
  EXPECT_TRUE(Contains(screen, " left")) << screen;
  EXPECT_FALSE(Contains(screen, "progress: ")) << "no plain lines on a terminal";
  EXPECT_TRUE(Contains(screen, "\r\033[Klonger.mp4: completed!")) << screen;
  // Our line, the bar, the outcome: none of the libraries' chatter, and whatever
  // they warn of on a line of its own, never after the bar.
  EXPECT_TRUE(screen.starts_with("Converting longer.mp4 -> Vistorb.mp4\r\n")) << screen;
  EXPECT_TRUE(screen.ends_with("longer.mp4: completed!\r\n")) << screen;
  for (const char* chatter : {"Input", "Output", "options:", "kb/s:", "Stream #"}) {
    EXPECT_FALSE(Contains(screen, chatter)) << chatter;
  }
  EXPECT_FALSE(Contains(screen, " left[")) << screen;

  // Several jobs: one bar over both inputs' pictures.
  std::filesystem::copy_file("longer.mp4", "copy.mp4");
  const ProgramResult jobs = RunProgram(
      "script",
      {"--quiet", "--return", "--command",
       std::string("'") + VISTORB_CONVERT_PATH + "' -j 2 -d out longer.mp4 copy.mp4", "/dev/null"});
  EXPECT_EQ(jobs.exitStatus, 0) << jobs.standardOutput;
  EXPECT_TRUE(Contains(jobs.standardOutput, "/600 frames  ")) << jobs.standardOutput;
  EXPECT_TRUE(Contains(jobs.standardOutput, "longer.mp4: completed!\r\n"));
  EXPECT_TRUE(Contains(jobs.standardOutput, "copy.mp4: completed!\r\n"));
}

// Ctrl-C, kill, a closed terminal and Ctrl-\ each stop the conversion cleanly: the
// status tells which signal it was, and nothing is left behind.
TEST_F(ConvertClipTest, StopSignalsStopCleanly) {
  SampleClipOptions longClip;
  longClip.width = 640;
  longClip.height = 480;
  longClip.frameCount = 900;
  ASSERT_EQ(WriteSampleClip("long.mp4", longClip), "");

  const struct {
    int signal;
    const char* name;
  } cases[] = {{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}, {SIGQUIT, "SIGQUIT"}};
  for (const auto& signalCase : cases) {
    SCOPED_TRACE(signalCase.name);
    testing::RunningProgram program(VISTORB_CONVERT_PATH, {"--verbose", "long.mp4"});
    // The frame loop has begun once the output attributes are shown.
    ASSERT_TRUE(program.WaitForStandardError("long.mp4: output "));
    program.Signal(signalCase.signal);
    const ProgramResult result = program.Wait();

    EXPECT_EQ(result.exitStatus, 128 + signalCase.signal) << result.standardError;
    EXPECT_TRUE(Contains(result.standardError, "vistorb-convert: interrupted\n"));
    EXPECT_FALSE(Contains(result.standardError, "completed!"));
    EXPECT_FALSE(Contains(result.standardError, "save fail !"));
    EXPECT_EQ(CountIntermediateFiles(), 0);
    EXPECT_FALSE(std::filesystem::exists("Vistorb.mp4"));
  }
}

// A second signal ends the program at once, by that signal, while the job is held
// in the metadata step (our module, held after it has written part of its file,
// waits on a FIFO nobody opens): the work folder, with the intermediate file and
// the module's partial file, is removed all the same.
TEST_F(ConvertClipTest, SecondSignalEndsAtOnceAndRemovesTheIntermediateFile) {
  ASSERT_EQ(mkfifo("gate", 0600), 0);
  const testing::ProgramCopy installed("installed");
  installed.AppendToModule(testing::kGateAfterFirstCopy);

  for (const int second : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(second == SIGINT ? "Ctrl-C twice" : "Ctrl-C, then SIGTERM");
    testing::RunningProgram program(installed.program(), {"clip.mp4"});
    ASSERT_TRUE(program.WaitForStandardError("module holds the job\n"));
    ASSERT_EQ(CountIntermediateFiles(), 1);
    std::uintmax_t partial = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(".")) {
      if (entry.path().filename().string().ends_with(".tmp")) partial += entry.file_size();
    }
    ASSERT_GT(partial, 0u) << "the module has begun its file";
    program.Signal(SIGINT);
    ASSERT_TRUE(program.WaitForStandardError("vistorb-convert: stopping"));
    program.Signal(second);
    const ProgramResult result = program.Wait();

    EXPECT_EQ(result.endSignal, second) << result.standardError;
    EXPECT_EQ(CountIntermediateFiles(), 0);
    EXPECT_FALSE(std::filesystem::exists("Vistorb.mp4"));
  }
}

}  // namespace
}  // namespace vistorb
