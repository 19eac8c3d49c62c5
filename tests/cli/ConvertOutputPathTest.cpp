// SPDX-License-Identifier: GPL-3.0-or-later
// What vistorb-convert does with what it finds at the output path, checked before
// any work: nothing but a regular file is replaced, an existing file only when
// asked, links are written through, and an output that cannot be written is
// refused at once with the reason.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/cli/RunConvert.h"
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
using testing::WriteFile;

constexpr const char* kUsersOwnBytes = "the user's own file";

bool IsMp4(const fs::path& path) { return ReadFile(path).substr(4, 4) == "ftyp"; }

mode_t TypeOf(const fs::path& path) {
  struct stat entry {};
  return lstat(path.c_str(), &entry) == 0 ? (entry.st_mode & S_IFMT) : 0;
}

mode_t PermissionsOf(const fs::path& path) {
  struct stat entry {};
  return stat(path.c_str(), &entry) == 0 ? (entry.st_mode & 07777) : 0;
}

struct OutputCase {
  const char* name;
  // Makes what lies at the output path; returns false to skip (the system refused).
  std::function<bool()> prepare;
  std::vector<std::string> options;  // before the input, clip.mp4
  int exitStatus;
  std::string message;           // a whole line of standard error; "" for none in particular
  std::function<void()> check;   // what must hold afterwards
  bool withoutOverride = false;  // for permissions that root would pass
};

void PrintTo(const OutputCase& outputCase, std::ostream* out) { *out << outputCase.name; }

bool Nothing() { return true; }

void ExpectRefusedWithoutWork(const ProgramResult& result) {
  EXPECT_FALSE(Contains(result.standardError, "Converting")) << "refused before the work";
}

const std::string kLongName = std::string(256, 'n') + ".mp4";

const OutputCase kCases[] = {
    {"Fifo",
     [] { return mkfifo("out.mp4", 0644) == 0; },
     {"-y", "-o", "out.mp4"},
     1,
     "out.mp4: not a regular file\n",
     [] { EXPECT_EQ(TypeOf("out.mp4"), S_IFIFO); }},
    {"DeviceNode",
     // The null device's numbers, made in the scratch folder.
     [] { return mknod("device.mp4", S_IFCHR | 0666, makedev(1, 3)) == 0; },
     {"-y", "-o", "device.mp4"},
     1,
     "device.mp4: not a regular file\n",
     [] { EXPECT_EQ(TypeOf("device.mp4"), S_IFCHR); }},
    {"Folder",
     [] { return fs::create_directory("out.mp4"); },
     {"-y", "-o", "out.mp4"},
     1,
     "out.mp4: not a regular file\n",
     [] { EXPECT_TRUE(fs::is_directory("out.mp4")); }},
    {"MissingFolder",
     Nothing,
     {"-o", "missing/out.mp4"},
     1,
     "missing/out.mp4: cannot be written: No such file or directory\n",
     [] { EXPECT_FALSE(fs::exists("missing")); }},
    {"NameTooLong",
     Nothing,
     {"-o", kLongName},
     1,
     kLongName + ": cannot be written: File name too long\n",
     [] {}},
    {"ReadOnlyFolder",
     [] {
       fs::create_directory("read-only");
       fs::permissions("read-only", fs::perms(0555));
       return true;
     },
     {"-o", "read-only/out.mp4"},
     1,
     "read-only/out.mp4: cannot be written: Permission denied\n",
     [] { EXPECT_TRUE(fs::is_empty("read-only")); },
     true},
    {"ExistingFileKeptUnasked",
     [] {
       WriteFile("out.mp4", kUsersOwnBytes);
       return true;
     },
     {"-o", "out.mp4"},
     1,
     "out.mp4: already exists; -y or --overwrite replaces it\n",
     [] { EXPECT_EQ(ReadFile("out.mp4"), kUsersOwnBytes); }},
    {"ExistingFileReplacedKeepsItsModeAndOwner",
     [] {
       WriteFile("out.mp4", kUsersOwnBytes);
       fs::permissions("out.mp4", fs::perms(0600));
       // Root may give the file to someone else, and the replacement keeps that owner.
       return geteuid() != 0 || chown("out.mp4", testing::kNobody, testing::kNobody) == 0;
     },
     {"--overwrite", "-o", "out.mp4"},
     0,
     "clip.mp4: completed!\n",
     [] {
       EXPECT_TRUE(IsMp4("out.mp4"));
       EXPECT_EQ(PermissionsOf("out.mp4"), 0600u);
       struct stat entry {};
       ASSERT_EQ(stat("out.mp4", &entry), 0);
       EXPECT_EQ(entry.st_uid, geteuid() == 0 ? testing::kNobody : geteuid());
     }},
    {"LinkToAFileIsWrittenThrough",
     [] {
       WriteFile("target.mp4", kUsersOwnBytes);
       fs::create_symlink("target.mp4", "out.mp4");
       return true;
     },
     {"-y", "-o", "out.mp4"},
     0,
     "clip.mp4: completed!\n",
     [] {
       EXPECT_EQ(TypeOf("out.mp4"), S_IFLNK);
       EXPECT_TRUE(IsMp4("target.mp4"));
     }},
    {"DanglingLinkMakesItsTarget",
     [] {
       fs::create_directory("elsewhere");
       fs::create_symlink("elsewhere/made.mp4", "out.mp4");
       return true;
     },
     {"-o", "out.mp4"},
     0,
     "clip.mp4: completed!\n",
     [] {
       EXPECT_EQ(TypeOf("out.mp4"), S_IFLNK);
       EXPECT_TRUE(IsMp4("elsewhere/made.mp4"));
       EXPECT_EQ(CountIntermediateFiles("elsewhere"), 0);
     }},
    {"LinkToAFifoIsRefused",
     [] {
       fs::create_symlink("fifo", "out.mp4");
       return mkfifo("fifo", 0644) == 0;
     },
     {"-y", "-o", "out.mp4"},
     1,
     "out.mp4: not a regular file\n",
     [] { EXPECT_EQ(TypeOf("fifo"), S_IFIFO); }},
    {"OutputIsTheInputThroughALink",
     [] {
       fs::create_symlink("clip.mp4", "out.mp4");
       return true;
     },
     {"-y", "-o", "out.mp4"},
     2,
     "the output 'out.mp4' would replace the input 'clip.mp4'",
     [] { EXPECT_EQ(TypeOf("out.mp4"), S_IFLNK); }},
};

class OutputFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(WriteSampleClip("clip.mp4", {}), "");
    clipBytes_ = ReadFile("clip.mp4");
    // Someone else than root must be able to reach the clip.
    fs::permissions(scratch_.path(), fs::perms(0755));
  }

  testing::ScratchDirectory scratch_;
  std::string clipBytes_;
};

class ConvertOutputPathTest : public OutputFolderTest,
                              public ::testing::WithParamInterface<OutputCase> {};

TEST_P(ConvertOutputPathTest, RefusesOrWritesAsItShould) {
  const OutputCase& outputCase = GetParam();
  if (!outputCase.prepare()) GTEST_SKIP() << "the system refused: " << std::strerror(errno);
  std::vector<std::string> arguments = outputCase.options;
  arguments.push_back("clip.mp4");
  testing::ProgramLimits limits;
  limits.withoutPermissionOverride = outputCase.withoutOverride;

  const ProgramResult result = Convert(arguments, limits);

  EXPECT_EQ(result.exitStatus, outputCase.exitStatus) << result.standardError;
  if (!outputCase.message.empty()) {
    EXPECT_TRUE(Contains(result.standardError, outputCase.message)) << result.standardError;
  }
  if (result.exitStatus != 0) ExpectRefusedWithoutWork(result);
  EXPECT_FALSE(Contains(result.standardError, "Traceback"));
  EXPECT_EQ(ReadFile("clip.mp4"), clipBytes_) << "the input is never touched";
  EXPECT_EQ(CountIntermediateFiles(), 0);
  outputCase.check();
}

INSTANTIATE_TEST_SUITE_P(Cases, ConvertOutputPathTest, ::testing::ValuesIn(kCases),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// A name says what is inside: a video's output is an MP4 (.mp4, .m4v), a preview a
// PNG, in any case of letters; any other name is a usage error that says which
// extension it has and which it needs, and nothing is written.
TEST_F(OutputFolderTest, OutputNamesSayWhatIsInside) {
  const struct Case {
    std::vector<std::string> options;  // before the input, clip.mp4
    const char* written;               // the file made, or refused
    int exitStatus;
    std::string message;  // the usage error's first line, for a refusal
  } cases[] = {
      {{"-o", "x.mkv"},
       "x.mkv",
       2,
       "the input 'clip.mp4' is a video and is written as an MP4: the output 'x.mkv' needs the "
       "extension .mp4 or .m4v, not .mkv"},
      {{"-o", "x.mov"},
       "x.mov",
       2,
       "the output 'x.mov' needs the extension .mp4 or .m4v, not .mov"},
      {{"-o", "x.jpg"},
       "x.jpg",
       2,
       "the output 'x.jpg' needs the extension .mp4 or .m4v, not .jpg"},
      {{"-o", "x"}, "x", 2, "the output 'x' needs the extension .mp4 or .m4v"},
      {{"-o", "x.M4V"}, "x.M4V", 0, ""},
      {{"--preview", "p.jpg"},
       "p.jpg",
       2,
       "--preview writes a PNG: 'p.jpg' needs the extension .png, not .jpg"},
      {{"--preview", "p"}, "p", 2, "--preview writes a PNG: 'p' needs the extension .png"},
      {{"--preview", "p.PNG"}, "p.PNG", 0, ""},
  };
  for (const Case& nameCase : cases) {
    SCOPED_TRACE(nameCase.written);
    std::vector<std::string> arguments = nameCase.options;
    arguments.push_back("clip.mp4");

    const ProgramResult result = Convert(arguments);

    EXPECT_EQ(result.exitStatus, nameCase.exitStatus) << result.standardError;
    EXPECT_EQ(fs::exists(nameCase.written), nameCase.exitStatus == 0);
    if (nameCase.exitStatus == 2) {
      const std::string firstLine = result.standardError.substr(0, result.standardError.find('\n'));
      EXPECT_TRUE(firstLine.starts_with("vistorb-convert: ")) << firstLine;
      EXPECT_TRUE(firstLine.ends_with(nameCase.message)) << firstLine;
    }
  }
  EXPECT_EQ(CountIntermediateFiles(), 0);
}

// Every output of a command is checked before the first conversion starts.
TEST_F(OutputFolderTest, RefusedOutputsAreToldBeforeAnyConversion) {
  fs::create_directory("out");
  fs::copy_file("clip.mp4", "second.mp4");
  mkfifo("out/second-360.mp4", 0644);

  const ProgramResult result = Convert({"-d", "out", "clip.mp4", "second.mp4"});

  EXPECT_EQ(result.exitStatus, 1);
  const std::size_t refused = result.standardError.find("out/second-360.mp4: not a regular file");
  const std::size_t converting = result.standardError.find("Converting clip.mp4");
  EXPECT_LT(refused, converting) << result.standardError;
  EXPECT_TRUE(Contains(result.standardError, "clip.mp4: completed!\n"));
  EXPECT_TRUE(IsMp4("out/clip-360.mp4"));
  EXPECT_EQ(TypeOf("out/second-360.mp4"), S_IFIFO);
}

// The intermediate file lives beside the output: a working folder that cannot be
// written no longer matters.
TEST_F(OutputFolderTest, ReadOnlyWorkingFolderDoesNotMatter) {
  fs::create_directory("out");
  fs::permissions("out", fs::perms(0777));
  fs::create_directory("read-only");
  fs::permissions("read-only", fs::perms(0555));
  fs::current_path("read-only");
  testing::ProgramLimits withoutOverride;
  withoutOverride.withoutPermissionOverride = true;

  const ProgramResult result = Convert({"-o", "../out/made.mp4", "../clip.mp4"}, withoutOverride);

  fs::current_path(scratch_.path());
  EXPECT_EQ(result.exitStatus, 0) << result.standardError;
  EXPECT_TRUE(IsMp4("out/made.mp4"));
  EXPECT_TRUE(fs::is_empty("read-only"));
  EXPECT_EQ(CountIntermediateFiles("out"), 0);
}

}  // namespace
}  // namespace vistorb
