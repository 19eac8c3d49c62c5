// SPDX-License-Identifier: GPL-3.0-or-later
// vistorb-convert at the edges of what it is given: modules planted where a user
// converts, inputs that are not files, outputs that appear during a run, joined
// recordings, writes that fail, files that cannot be read, a standard output that
// cannot be written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cli/ProgramCopy.h"
#include "tests/cli/RunConvert.h"
#include "tests/support/FakeModules.h"
#include "tests/support/LensPhotos.h"
#include "tests/support/ScratchDirectory.h"
#include "tests/support/TestClips.h"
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

constexpr int kClipFrames = 10;

class ConvertEdgesTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(WriteSampleClip("clip.mp4", {}), ""); }

  // Packets of the first stream of the type in the file, as ffprobe counts them.
  static int PacketsOf(const std::string& path, const char* type) {
    const ProgramResult probe =
        RunProgram("ffprobe", {"-v", "error", "-count_packets", "-select_streams",
                               std::string(type) == "video" ? "v:0" : "a:0", "-show_entries",
                               "stream=nb_read_packets", "-of", "csv=p=0", path});
    return probe.standardOutput.empty() ? -1 : std::stoi(probe.standardOutput);
  }

  testing::ScratchDirectory scratch_;
};

// A module that would tell that it ran.
constexpr const char* kPlantedModule =
    "def inject_metadata(src, dst):\n"
    "    open('planted-module-ran', 'w').close()\n";

// Only the module installed beside the program runs: one planted in the working
// folder (where the Windows layout looked), beside the input or beside the output,
// as anyone who can write there could place it, is never imported.
TEST_F(ConvertEdgesTest, ModulesPlantedWhereAUserConvertsNeverRun) {
  fs::create_directories("in");
  fs::create_directories("out");
  fs::rename("clip.mp4", "in/clip.mp4");
  for (const fs::path folder : {".", "in", "out"}) {
    testing::WriteModule(folder, kPlantedModule);
    testing::WriteModule(folder / "Python27/metadata_modual", kPlantedModule);
  }

  const ProgramResult result = Convert({"-o", "out/clip-360.mp4", "in/clip.mp4"});

  EXPECT_EQ(result.exitStatus, 0) << result.standardError;
  EXPECT_TRUE(Contains(result.standardError, "in/clip.mp4: completed!\n"));
  for (const auto& entry : fs::recursive_directory_iterator(".")) {
    EXPECT_NE(entry.path().filename(), "planted-module-ran") << entry.path();
  }
  EXPECT_TRUE(fs::is_regular_file("out/clip-360.mp4"));
}

// Inputs that are not regular files are refused before any open that could wait:
// a FIFO nobody writes to would hold the program for ever.
TEST_F(ConvertEdgesTest, InputsThatAreNotRegularFilesAreRefusedAtOnce) {
  struct InputCase {
    const char* name;
    std::function<bool(const char*)> make;
  };
  const InputCase cases[] = {
      {"fifo.mp4", [](const char* path) { return mkfifo(path, 0600) == 0; }},
      {"device.mp4",
       [](const char* path) {
         std::error_code error;
         fs::create_symlink("/dev/zero", path, error);
         return !error;
       }},
      {"socket.mp4",
       [](const char* path) {
         const int listening = socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path);
         const bool bound =
             bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
         close(listening);
         return bound;
       }},
  };
  for (const InputCase& input : cases) {
    SCOPED_TRACE(input.name);
    ASSERT_TRUE(input.make(input.name));

    const ProgramResult result = Convert({"-o", "out.mp4", input.name});

    EXPECT_EQ(result.exitStatus, 1) << result.standardError;
    EXPECT_TRUE(Contains(result.standardError, std::string(input.name) + ": not a regular file\n" +
                                                   input.name + ": save fail !\n"))
        << result.standardError;
    EXPECT_FALSE(fs::exists("out.mp4"));
  }
}

// A file that appears at the output during the run is kept: without -y the video
// goes beside it, under the next free name, and the user is told where; with -y it
// is replaced, as one that was there before.
TEST_F(ConvertEdgesTest, OutputThatAppearsDuringTheRunIsKeptUnlessReplacingWasAsked) {
  ASSERT_EQ(mkfifo("gate", 0600), 0);
  const testing::ProgramCopy installed("installed");
  installed.AppendToModule(testing::kGateAfterFirstCopy);
  WriteFile("Vistorb-2.mp4", "an earlier numbered file");
  for (const bool overwrite : {false, true}) {
    SCOPED_TRACE(overwrite ? "-y" : "without -y");
    std::vector<std::string> arguments = {"clip.mp4"};
    if (overwrite) arguments.insert(arguments.begin(), "-y");
    testing::RunningProgram program(installed.program(), arguments);
    ASSERT_TRUE(program.WaitForStandardError("module holds the job\n"));
    WriteFile("Vistorb.mp4", "a file of someone else's");
    close(open("gate", O_WRONLY));
    const ProgramResult result = program.Wait();

    EXPECT_EQ(result.exitStatus, 0) << result.standardError;
    EXPECT_EQ(ReadFile("Vistorb-2.mp4"), "an earlier numbered file");
    if (overwrite) {
      EXPECT_EQ(PacketsOf("Vistorb.mp4", "video"), kClipFrames);
    } else {
      EXPECT_EQ(ReadFile("Vistorb.mp4"), "a file of someone else's");
      EXPECT_EQ(PacketsOf("Vistorb-3.mp4", "video"), kClipFrames);
      EXPECT_TRUE(Contains(result.standardError,
                           "clip.mp4: Vistorb.mp4 appeared during the conversion and is kept; "
                           "the video is Vistorb-3.mp4\n"))
          << result.standardError;
    }
    EXPECT_EQ(CountIntermediateFiles(), 0);
    fs::remove("Vistorb.mp4");
  }
}

// One stop signal in the metadata step lets the module finish; when its video has
// replaced the output by then, the user is told so.
TEST_F(ConvertEdgesTest, StopDuringTheMetadataStepTellsOfTheReplacement) {
  ASSERT_EQ(mkfifo("gate", 0600), 0);
  const testing::ProgramCopy installed("installed");
  installed.AppendToModule(testing::kGateAfterFirstCopy);
  WriteFile("Vistorb.mp4", "replaced with -y");
  testing::RunningProgram program(installed.program(), {"-y", "clip.mp4"});
  ASSERT_TRUE(program.WaitForStandardError("module holds the job\n"));
  program.Signal(SIGINT);
  ASSERT_TRUE(program.WaitForStandardError("vistorb-convert: stopping"));
  close(open("gate", O_WRONLY));
  const ProgramResult result = program.Wait();

  EXPECT_EQ(result.exitStatus, 128 + SIGINT) << result.standardError;
  EXPECT_TRUE(Contains(result.standardError, "Vistorb.mp4 was replaced before the stop\n"))
      << result.standardError;
  EXPECT_EQ(PacketsOf("Vistorb.mp4", "video"), kClipFrames);
  EXPECT_EQ(CountIntermediateFiles(), 0);
}

// Recordings joined together start their timestamps again: the copied sound and
// the pictures go on from where the first part ended, and every picture is kept.
TEST_F(ConvertEdgesTest, JoinedTransportStreamKeepsEveryPictureAndSound) {
  ASSERT_EQ(RunProgram("ffmpeg",
                       {"-v", "error", "-i", "clip.mp4", "-c", "copy", "-f", "mpegts", "part.ts"})
                .exitStatus,
            0);
  WriteFile("joined.ts", ReadFile("part.ts") + ReadFile("part.ts"));

  const ProgramResult result = Convert({"-o", "joined.mp4", "joined.ts"});

  EXPECT_EQ(result.exitStatus, 0) << result.standardError;
  EXPECT_EQ(PacketsOf("joined.mp4", "video"), 2 * kClipFrames);
  EXPECT_EQ(PacketsOf("joined.mp4", "audio"), 2 * PacketsOf("part.ts", "audio"));
  // Each stream twice as long as the part, the two together.
  for (const char* stream : {"v:0", "a:0"}) {
    const ProgramResult duration =
        RunProgram("ffprobe", {"-v", "error", "-select_streams", stream, "-show_entries",
                               "stream=duration", "-of", "csv=p=0", "joined.mp4"});
    ASSERT_FALSE(duration.standardOutput.empty()) << stream;
    EXPECT_NEAR(std::stod(duration.standardOutput), 2.0 * kClipFrames / 30, 0.1) << stream;
  }
}

// A write the system refuses is told once, with the system's reason, in the
// output's name, and fails the input; nothing is left behind. A full file system
// where the test may mount one (filled during the transcode, and during the
// metadata step), and a file size limit everywhere.
TEST_F(ConvertEdgesTest, FailingWriteTellsTheSystemsReasonOnce) {
  SampleClipOptions longer;
  longer.frameCount = 120;
  ASSERT_EQ(WriteSampleClip("longer.mp4", longer), "");
  ASSERT_EQ(Convert({"-o", "whole.mp4", "longer.mp4"}).exitStatus, 0);
  const std::uintmax_t wholeSize = fs::file_size("whole.mp4");
  struct WriteCase {
    const char* name;
    std::uintmax_t fileSystemBytes;  // 0: a file size limit instead
    const char* reason;
  };
  const WriteCase cases[] = {
      {"file size limit", 0, "File too large"},
      {"full during the transcode", wholeSize / 2, "No space left on device"},
      {"full during the metadata step", wholeSize * 3 / 2, "No space left on device"},
  };
  for (const WriteCase& write : cases) {
    SCOPED_TRACE(write.name);
    fs::create_directories("full");
    testing::ProgramLimits limits;
    if (write.fileSystemBytes == 0) {
      limits.fileSizeBytes = 64 * 1024;
    } else {
      const std::string size = "size=" + std::to_string(write.fileSystemBytes);
      if (mount("tmpfs", "full", "tmpfs", 0, size.c_str()) != 0) {
        std::printf("no file system of %s can be made here: %s\n", size.c_str(),
                    std::strerror(errno));
        continue;
      }
    }

    const ProgramResult result = Convert({"-o", "full/out.mp4", "longer.mp4"}, limits);

    EXPECT_EQ(result.exitStatus, 1) << result.standardError;
    const std::string reason =
        std::string("longer.mp4: full/out.mp4: cannot be written: ") + write.reason + "\n";
    const std::size_t first = result.standardError.find(reason);
    EXPECT_NE(first, std::string::npos) << result.standardError;
    EXPECT_EQ(result.standardError.find(reason, first + 1), std::string::npos) << "said once";
    EXPECT_FALSE(Contains(result.standardError, "av_interleaved_write_frame"));
    EXPECT_TRUE(Contains(result.standardError, "longer.mp4: save fail !\n"));
    EXPECT_TRUE(fs::is_empty("full")) << "nothing left behind";
    if (write.fileSystemBytes != 0) umount2("full", MNT_DETACH);
    fs::remove("full");
  }
}

// A video whose file is complete but lacks some of its input's pictures fails the
// run, with what it lacks, and is kept: a copy cut off part way whose index still
// tells its whole length ends early (by the span asked, with --start or --duration),
// and a damaged packet loses its picture.
TEST_F(ConvertEdgesTest, VideoWithoutSomeOfItsPicturesFailsAndIsKept) {
  SampleClipOptions longer;
  longer.frameCount = 90;  // 3 s
  ASSERT_EQ(WriteSampleClip("longer.mp4", longer), "");
  ASSERT_TRUE(testing::Remux("longer.mp4", "indexed.mp4", {.indexFirst = true}));
  testing::WriteTruncatedCopy("indexed.mp4", "cut.mp4", 0.5);
  // The first NAL length of the fifth picture broken, so that the decoder rejects it.
  const ProgramResult positions =
      RunProgram("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries", "packet=pos",
                             "-of", "csv=p=0", "clip.mp4"});
  std::istringstream lines(positions.standardOutput);
  std::string position;
  for (int packet = 0; packet < 5; ++packet) std::getline(lines, position);
  ASSERT_FALSE(position.empty()) << positions.standardError;
  std::string damaged = ReadFile("clip.mp4");
  damaged.replace(std::stoul(position), 4, "\x7f\x7f\x7f\x7f");
  WriteFile("damaged.mp4", damaged);
  const struct Case {
    std::vector<std::string> arguments;
    int exitStatus;
    std::string missing;  // the line that says what is missing, up to its count
  } cases[] = {
      {{"cut.mp4"}, 1, " of 90 pictures: the input ends early"},
      {{"--start", "1", "cut.mp4"}, 1, " of 60 pictures: the input ends early"},
      {{"--duration", "1", "cut.mp4"}, 0, ""},
      {{"damaged.mp4"}, 1, "9 of 10 pictures: 1 could not be decoded\n"},
  };
  for (const Case& missingCase : cases) {
    SCOPED_TRACE(::testing::PrintToString(missingCase.arguments));
    std::vector<std::string> arguments = {"-y", "-q", "-o", "out.mp4"};
    arguments.insert(arguments.end(), missingCase.arguments.begin(), missingCase.arguments.end());
    const std::string& input = missingCase.arguments.back();

    const ProgramResult result = Convert(arguments);

    EXPECT_EQ(result.exitStatus, missingCase.exitStatus) << result.standardError;
    const int written = PacketsOf("out.mp4", "video");
    EXPECT_GT(written, 0) << "kept";
    if (missingCase.missing.empty()) {
      EXPECT_EQ(result.standardError, "");
    } else {
      // Said once, in the output's name, and shown when quiet: the run fails for it.
      const std::string line =
          input +
          ": out.mp4: " + (missingCase.missing.starts_with(" ") ? std::to_string(written) : "") +
          missingCase.missing;
      EXPECT_TRUE(Contains(result.standardError, line)) << result.standardError;
    }
    EXPECT_EQ(CountIntermediateFiles(), 0);
  }
}

// Every line says which file it is about, in one form ("FILE: what", or the
// program's own "vistorb-convert: what"), beside the progress; the libraries' own
// lines, which these inputs bring on, appear only with --verbose.
TEST_F(ConvertEdgesTest, EveryLineSaysWhichFileItIsAbout) {
  ASSERT_TRUE(testing::Remux("clip.mp4", "indexed.mp4", {.indexFirst = true}));
  testing::WriteTruncatedCopy("indexed.mp4", "cut.mp4", 0.6);
  // A sound JPEG but for its end marker, which decoders make up for.
  testing::WriteLensPhoto("photo.jpg", PhotoFormat::Jpeg,
                          testing::PaintLensPicture(320, 240, 160, 120, 100));
  const std::string photo = ReadFile("photo.jpg");
  WriteFile("unended.jpg", photo.substr(0, photo.size() - 2));
  WriteFile("junk.mp4", std::string(4096, 'x'));
  const struct Case {
    std::vector<std::string> arguments;  // the input last
    const char* libraryLine;             // what a library says of it; null for none
  } cases[] = {
      {{"-o", "out.mp4", "cut.mp4"}, "partial file"},
      {{"-o", "out.jpg", "unended.jpg"}, "EOI missing"},
      {{"-o", "out.mp4", "junk.mp4"}, nullptr},
  };
  for (const Case& lineCase : cases) {
    const std::string& input = lineCase.arguments.back();
    SCOPED_TRACE(input);
    std::vector<std::string> arguments = lineCase.arguments;
    arguments.insert(arguments.begin(), "-y");

    const ProgramResult result = Convert(arguments);

    std::istringstream lines(result.standardError);
    for (std::string line; std::getline(lines, line);) {
      EXPECT_TRUE(line.starts_with(input + ": ") || line.starts_with("vistorb-convert: ") ||
                  line.starts_with("Converting " + input + " -> ") ||
                  line.starts_with("progress: "))
          << line;
    }
    if (lineCase.libraryLine != nullptr) {
      EXPECT_FALSE(Contains(result.standardError, lineCase.libraryLine));
      arguments.insert(arguments.begin(), "--verbose");
      EXPECT_TRUE(Contains(Convert(arguments).standardError, lineCase.libraryLine))
          << "the library says it when asked";
    }
  }
}

// A file of a folder input that cannot be read is a failure with its reason, not a
// file skipped as no video; the others are converted.
TEST_F(ConvertEdgesTest, UnreadableFileInAFolderFailsWithItsReason) {
  fs::create_directories("clips");
  fs::copy_file("clip.mp4", "clips/a.mp4");
  fs::copy_file("clip.mp4", "clips/locked.mp4");
  fs::permissions("clips/locked.mp4", fs::perms::none);
  testing::ProgramLimits limits;
  limits.withoutPermissionOverride = true;

  const ProgramResult result = Convert({"-d", "out", "clips"}, limits);

  EXPECT_EQ(result.exitStatus, 1) << result.standardError;
  EXPECT_TRUE(
      Contains(result.standardError, "clips/locked.mp4: cannot be read: Permission denied\n"))
      << result.standardError;
  EXPECT_FALSE(Contains(result.standardError, "skipped"));
  EXPECT_TRUE(Contains(result.standardError, "clips/a.mp4: completed!\n"));
  EXPECT_FALSE(fs::exists("out/locked-360.mp4"));
}

// --help and --version to a standard output that cannot be written: a write error.
TEST_F(ConvertEdgesTest, HelpAndVersionFailOnAFullDevice) {
  for (const char* option : {"--help", "--version"}) {
    SCOPED_TRACE(option);
    const ProgramResult result =
        RunProgram("sh", {"-c", "exec \"$0\" \"$1\" >/dev/full", VISTORB_CONVERT_PATH, option});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.standardError, "vistorb-convert: write error: No space left on device\n");
  }
}

}  // namespace
}  // namespace vistorb
