// SPDX-License-Identifier: GPL-3.0-or-later
// vistorb-convert on many inputs: folders as inputs, the output folder made, and
// several conversions at once.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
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

class ConvertBatchTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(WriteSampleClip("clip.mp4", SampleClipOptions{}), ""); }
  testing::ScratchDirectory scratch_;
};

// Videos are told by content: a clip without a video name is converted, a text
// file with one is skipped with a note; folders below and hidden files are not
// looked into. The output folder is made with its parents.
TEST_F(ConvertBatchTest, FolderInputConvertsTheVideosDirectlyInsideIt) {
  fs::create_directories("clips/below");
  fs::copy_file("clip.mp4", "clips/first.mp4");
  fs::copy_file("clip.mp4", "clips/second.data");
  fs::copy_file("clip.mp4", "clips/below/deeper.mp4");
  fs::copy_file("clip.mp4", "clips/.hidden.mp4");
  testing::WriteFile("clips/notes.mp4", "no video, whatever the name says\n");

  for (const char* jobs : {"1", "2"}) {
    SCOPED_TRACE(std::string("--jobs ") + jobs);
    const std::string folder = std::string("made/for/jobs-") + jobs;

    const ProgramResult result = Convert({"--jobs", jobs, "-d", folder, "clips"});

    EXPECT_EQ(result.exitStatus, 0) << result.standardError;
    EXPECT_TRUE(Contains(result.standardError, "clips/notes.mp4: skipped, not a video or photo\n"))
        << result.standardError;
    EXPECT_TRUE(Contains(result.standardError, "clips/first.mp4: completed!\n"));
    EXPECT_TRUE(Contains(result.standardError, "clips/second.data: completed!\n"));
    EXPECT_FALSE(Contains(result.standardError, "deeper"));
    EXPECT_FALSE(Contains(result.standardError, "hidden"));
    EXPECT_FALSE(Contains(result.standardError, "moov atom"))
        << "the probe's complaints are kept back";
    std::vector<std::string> outputs;
    for (const auto& entry : fs::directory_iterator(folder)) {
      outputs.push_back(entry.path().filename().string());
    }
    std::sort(outputs.begin(), outputs.end());
    EXPECT_EQ(outputs, (std::vector<std::string>{"first-360.mp4", "second-360.mp4"}));
    EXPECT_EQ(CountIntermediateFiles(folder), 0);
  }
}

// Whatever in a folder is no video or photo is skipped with a note that says what it
// is, and costs nothing: the clip beside it converts and the run succeeds.
TEST_F(ConvertBatchTest, FolderEntriesThatAreNoInputsAreSkippedWithANote) {
  fs::create_directory("card");
  fs::copy_file("clip.mp4", "card/clip.mp4");
  std::string readme;
  for (int line = 0; line < 40; ++line) readme += "Copied from the camera's card as it was.\n";
  const struct Entry {
    const char* name;
    std::function<bool(const std::string&)> make;
    const char* note;
  } entries[] = {
      {"README.txt",
       [&readme](const std::string& path) {
         testing::WriteFile(path, readme);
         return true;
       },
       "not a video or photo"},
      {"dangling.mp4",
       [](const std::string& path) { return symlink("gone.mp4", path.c_str()) == 0; },
       "a symbolic link to nothing"},
      {"loop.mp4", [](const std::string& path) { return symlink("loop.mp4", path.c_str()) == 0; },
       "a loop of symbolic links"},
      {"fifo.mp4", [](const std::string& path) { return mkfifo(path.c_str(), 0600) == 0; },
       "not a regular file"},
  };
  for (const Entry& entry : entries) ASSERT_TRUE(entry.make(std::string("card/") + entry.name));

  const ProgramResult result = Convert({"-d", "out", "card"});

  EXPECT_EQ(result.exitStatus, 0) << result.standardError;
  for (const Entry& entry : entries) {
    EXPECT_TRUE(Contains(result.standardError,
                         std::string("card/") + entry.name + ": skipped, " + entry.note + "\n"))
        << entry.name << " in " << result.standardError;
  }
  EXPECT_TRUE(Contains(result.standardError, "card/clip.mp4: completed!\n"));
  std::vector<std::string> outputs;
  for (const auto& made : fs::directory_iterator("out")) {
    outputs.push_back(made.path().filename().string());
  }
  EXPECT_EQ(outputs, std::vector<std::string>{"clip-360.mp4"});
}

TEST_F(ConvertBatchTest, FolderWithoutVideosOrWithoutOutputFolderIsAUsageError) {
  testing::WriteFile("texts/a.txt", "text\n");
  fs::create_directory("clips");
  fs::copy_file("clip.mp4", "clips/a.mp4");
  const std::vector<std::string> cases[] = {
      {"-d", "out", "texts"}, {"clips"}, {"-o", "x.mp4", "clips"}};
  for (const std::vector<std::string>& arguments : cases) {
    SCOPED_TRACE(::testing::PrintToString(arguments));
    const ProgramResult result = Convert(arguments);
    EXPECT_EQ(result.exitStatus, 2) << result.standardError;
    EXPECT_TRUE(result.standardError.starts_with("vistorb-convert: ")) << result.standardError;
    EXPECT_FALSE(fs::exists("out"));
  }
}

// Each input of a parallel run has its own job: one that fails is told and
// counted, the others are converted all the same.
TEST_F(ConvertBatchTest, JobsRunAtOnceAndTheStatusCoversEveryInput) {
  for (const char* name : {"a.mp4", "b.mp4", "c.mp4"}) fs::copy_file("clip.mp4", name);
  testing::WriteFile("broken.mp4", std::string(4096, 'x'));

  const ProgramResult result =
      Convert({"-j", "3", "-d", "out", "a.mp4", "broken.mp4", "b.mp4", "c.mp4"});

  EXPECT_EQ(result.exitStatus, 1) << result.standardError;
  EXPECT_TRUE(Contains(result.standardError, "broken.mp4: save fail !\n")) << result.standardError;
  for (const char* name : {"a", "b", "c"}) {
    EXPECT_TRUE(Contains(result.standardError, std::string(name) + ".mp4: completed!\n"));
    EXPECT_TRUE(fs::exists(std::string("out/") + name + "-360.mp4")) << name;
  }
  EXPECT_FALSE(fs::exists("out/broken-360.mp4"));
  // One overall count: 3 x 10 pictures.
  EXPECT_TRUE(Contains(result.standardError, "progress: 100% (30/30 frames)\n"))
      << result.standardError;
  EXPECT_EQ(CountIntermediateFiles("out"), 0);
  EXPECT_EQ(std::distance(fs::directory_iterator("out"), fs::directory_iterator()), 3);
}

// Ctrl-C stops every running conversion: none completes, nothing is left behind,
// and no further input starts.
TEST_F(ConvertBatchTest, InterruptStopsEveryJob) {
  SampleClipOptions longClip;
  longClip.width = 640;
  longClip.height = 480;
  longClip.frameCount = 900;
  ASSERT_EQ(WriteSampleClip("long-a.mp4", longClip), "");
  for (const char* name : {"long-b.mp4", "long-c.mp4", "long-d.mp4"}) {
    fs::copy_file("long-a.mp4", name);
  }

  testing::RunningProgram program(
      VISTORB_CONVERT_PATH, {"--verbose", "--jobs", "3", "-d", "out", "long-a.mp4", "long-b.mp4",
                             "long-c.mp4", "long-d.mp4"});
  // Each frame loop has begun once its output attributes are shown.
  for (const char* output : {"out/long-a-360.mp4", "out/long-b-360.mp4", "out/long-c-360.mp4"}) {
    ASSERT_TRUE(program.WaitForStandardError(std::string(", ") + output + "\n")) << output;
  }
  program.Signal(SIGINT);
  const ProgramResult result = program.Wait();

  EXPECT_EQ(result.exitStatus, 130) << result.standardError;
  EXPECT_TRUE(Contains(result.standardError, "vistorb-convert: interrupted\n"));
  EXPECT_FALSE(Contains(result.standardError, "completed!"));
  EXPECT_FALSE(Contains(result.standardError, "save fail !"));
  EXPECT_FALSE(Contains(result.standardError, "Converting long-d.mp4"));
  // The overall count does not leap forward as the jobs stop.
  const std::size_t stopping = result.standardError.find("vistorb-convert: stopping;");
  ASSERT_NE(stopping, std::string::npos);
  EXPECT_FALSE(Contains(result.standardError.substr(stopping), "progress: "))
      << result.standardError;
  EXPECT_EQ(CountIntermediateFiles("out"), 0);
  EXPECT_EQ(std::distance(fs::directory_iterator("out"), fs::directory_iterator()), 0);
}

// Photos write their metadata through one shared XMP toolkit: several at once, beside
// a video, each complete.
TEST_F(ConvertBatchTest, PhotosAndAVideoConvertAtOnce) {
  fs::create_directory("mixed");
  const cv::Mat picture = testing::PaintLensPicture(320, 240, 160, 120, 100);
  for (const char* name : {"mixed/a.jpg", "mixed/b.jpg", "mixed/c.png"}) {
    testing::WriteLensPhoto(
        name, fs::path(name).extension() == ".png" ? PhotoFormat::Png : PhotoFormat::Jpeg, picture);
  }
  fs::copy_file("clip.mp4", "mixed/clip.mp4");

  const ProgramResult result = Convert({"-j", "4", "-d", "out", "mixed"});

  EXPECT_EQ(result.exitStatus, 0) << result.standardError;
  for (const char* input : {"a.jpg", "b.jpg", "c.png", "clip.mp4"}) {
    EXPECT_TRUE(Contains(result.standardError, std::string("mixed/") + input + ": completed!\n"))
        << result.standardError;
  }
  for (const char* output : {"a-360.jpg", "b-360.jpg", "c-360.png", "clip-360.mp4"}) {
    EXPECT_GT(fs::file_size(fs::path("out") / output), 1000u) << output;
  }
}

}  // namespace
}  // namespace vistorb
