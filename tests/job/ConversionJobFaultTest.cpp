// SPDX-License-Identifier: GPL-3.0-or-later
// The job's boundary: anything thrown inside a conversion ends it as a failure,
// and outputs the job must not write are refused before any work. The real
// pipeline on a small generated clip, and a stand-in module that records its calls.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <new>
#include <opencv2/core.hpp>
#include <string>
#include <system_error>
#include <vector>

#include "job/ConversionJob.h"
#include "job/WorkFolder.h"
#include "tests/support/FakeModules.h"
#include "tests/support/RecordingEvents.h"
#include "tests/support/ScratchDirectory.h"
#include "tools/SampleClip.h"

namespace vistorb {
namespace {

// The job loads the stand-in module the test plants. Set member by member: GCC 12 at
// -O3 takes the designated initialiser's empty strings for uninitialised ones.
JobOptions StandInOptions() {
  JobOptions options;
  options.metadataModuleFolder = testing::StandInModuleFolder();
  return options;
}
const JobOptions kStandIn = StandInOptions();

using Kind = ConversionOutcome::Kind;

using testing::FieldRole;

namespace fs = std::filesystem;
using testing::CountIntermediateFiles;
using testing::ModuleCalls;
using testing::ReadFile;
using Call = testing::RecordingEvents::Call;

// Recording services that throw from inside the pipeline (when the input's width
// is shown, on the worker, in the middle of the conversion).
class FaultyWindowServices : public testing::RecordingEvents {
 public:
  std::function<void()> throwWhenInputWidthIsShown;

  void InputAttributesKnown(const InputAttributes& input) override {
    RecordingEvents::InputAttributesKnown(input);
    if (throwWhenInputWidthIsShown) throwWhenInputWidthIsShown();
  }
};

class ConversionJobFaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::WriteModule(testing::StandInModuleFolder(), testing::kRecordingCopyModule);
    ASSERT_EQ(WriteSampleClip("clip.mp4", {}), "");
  }

  void UseOutput(const std::string& path) { settings_.Set({0.0f, false, path}); }

  bool PipelineRan() const {
    for (const Call& call : window_.calls()) {
      if (call.kind == Call::Kind::SetFieldText) return true;
    }
    return false;
  }

  testing::ScratchDirectory scratch_;
  FaultyWindowServices window_;
  SharedSettings settings_;
};

// What runs out or fails to start in a conversion: memory (std::bad_alloc, the
// image library's own exception), a thread (std::system_error), or anything else.
TEST_F(ConversionJobFaultTest, AnythingThrownEndsTheConversionAsAFailure) {
  const struct {
    const char* name;
    std::function<void()> raise;
    const char* logged;  // part of the log line
  } cases[] = {
      {"bad_alloc", [] { throw std::bad_alloc(); }, "std::bad_alloc"},
      {"cv::Exception",
       [] {
         throw cv::Exception(cv::Error::StsNoMem, "Failed to allocate", "Make", "here.cpp", 1);
       },
       "Failed to allocate"},
      {"system_error",
       [] {
         throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                                 "thread");
       },
       "thread"},
      {"not a std::exception", [] { throw 42; }, "unknown type"},
  };
  for (const auto& fault : cases) {
    SCOPED_TRACE(fault.name);
    FaultyWindowServices window;
    window.throwWhenInputWidthIsShown = fault.raise;
    std::promise<ConversionOutcome::Kind> outcome;

    // On the job's own worker thread, as the front ends run it: the process stays up.
    ConversionJob job;
    job.Start("clip.mp4", window, settings_, kStandIn,
              [&](const ConversionOutcome& result) { outcome.set_value(result.kind); });
    job.Wait();

    EXPECT_EQ(outcome.get_future().get(), Kind::Failed);
    EXPECT_EQ(window.messages(), std::vector<std::string>{"save fail !"});
    EXPECT_TRUE(window.openEnabled()) << "Open is given back";
    ASSERT_EQ(window.details().size(), 1u);
    EXPECT_NE(window.details()[0].find(fault.logged), std::string::npos) << window.details()[0];
    EXPECT_EQ(CountIntermediateFiles(), 0);
    EXPECT_FALSE(fs::exists("Vistorb.mp4"));
    EXPECT_TRUE(ModuleCalls().empty());
  }
}

// Refused before the pipeline runs, with the reason, then "save fail !"; the Open
// button is given back first, and nothing at the path is touched.
TEST_F(ConversionJobFaultTest, OutputsThatMustNotBeWrittenAreRefusedBeforeTheWork) {
  ASSERT_EQ(mkfifo("fifo", 0644), 0);
  fs::create_directory("folder.mp4");
  const struct {
    const char* output;
    const char* reason;
  } cases[] = {
      {"fifo", "fifo: not a regular file"},
      {"folder.mp4", "folder.mp4: not a regular file"},
      {"clip.mp4", "clip.mp4: cannot be written: it is the input video"},
      {"no/such/out.mp4", "no/such/out.mp4: cannot be written: No such file or directory"},
  };
  for (const auto& output : cases) {
    SCOPED_TRACE(output.output);
    FaultyWindowServices window;
    UseOutput(output.output);

    EXPECT_EQ(RunConversionJob("clip.mp4", window, settings_, kStandIn),
              ConversionOutcome::Of(Kind::Refused, output.reason));

    const std::vector<Call> calls = window.calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].kind, Call::Kind::EnableOpenButton);
    EXPECT_EQ(calls[1].text, output.reason);
    EXPECT_EQ(calls[2].text, "save fail !");
    EXPECT_TRUE(ModuleCalls().empty());
  }
  struct stat fifo {};
  ASSERT_EQ(lstat("fifo", &fifo), 0);
  EXPECT_TRUE(S_ISFIFO(fifo.st_mode));
  EXPECT_TRUE(fs::is_directory("folder.mp4"));
  EXPECT_EQ(CountIntermediateFiles(), 0);
}

// The work folder is made in the output's folder, and the video is renamed to
// where a symbolic link at the output path leads, so the link stays.
TEST_F(ConversionJobFaultTest, IntermediateLivesBesideTheOutputAndLinksAreWrittenThrough) {
  fs::create_directory("out");
  fs::create_symlink("out/target.mp4", "link.mp4");
  UseOutput("link.mp4");

  EXPECT_EQ(RunConversionJob("clip.mp4", window_, settings_, kStandIn).kind, Kind::Completed);

  const auto calls = ModuleCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_TRUE(calls[0].first.starts_with("out/.vistorb-")) << calls[0].first;
  EXPECT_TRUE(calls[0].second.starts_with("out/.vistorb-") &&
              calls[0].second.ends_with("/target.mp4"))
      << calls[0].second;
  EXPECT_TRUE(fs::is_symlink("link.mp4"));
  EXPECT_TRUE(fs::is_regular_file("out/target.mp4"));
  EXPECT_EQ(CountIntermediateFiles("out"), 0);
  EXPECT_EQ(CountIntermediateFiles(), 0);
}

// The folders a signal handler may remove at once, with every file in them, for
// every work folder that exists, and for none that has been removed by its owner.
TEST(WorkFolderTest, ListedForRemovalAtOnceWhileItExists) {
  testing::ScratchDirectory scratch;
  std::string reason;
  std::optional<WorkFolder> first = WorkFolder::Create(".", reason);
  std::optional<WorkFolder> second = WorkFolder::Create(".", reason);
  ASSERT_TRUE(first && second) << reason;
  testing::WriteFile(first->PathOf("intermediate.mp4"), "intermediate");
  testing::WriteFile(first->PathOf(".out.mp4.1a2b.tmp"), "the module's own temporary");
  testing::WriteFile(second->PathOf("out.mp4"), "destination");
  const std::string firstPath = first->path();
  const std::string secondPath = second->path();
  {
    std::optional<WorkFolder> removedByItsOwner = WorkFolder::Create(".", reason);
    ASSERT_TRUE(removedByItsOwner);
    testing::WriteFile(removedByItsOwner->PathOf("intermediate.mp4"), "intermediate");
  }
  EXPECT_EQ(CountIntermediateFiles(), 2);
  testing::WriteFile("someone-else.mp4", "kept");

  RemoveWorkFoldersNow();

  EXPECT_FALSE(fs::exists(firstPath));
  EXPECT_FALSE(fs::exists(secondPath));
  EXPECT_EQ(CountIntermediateFiles(), 0);
  EXPECT_EQ(ReadFile("someone-else.mp4"), "kept");
}

TEST(WorkFolderTest, TellsWhyItCannotBeMade) {
  testing::ScratchDirectory scratch;
  std::string reason;
  EXPECT_FALSE(WorkFolder::Create("no-such-folder", reason));
  EXPECT_EQ(reason, "No such file or directory");
}

}  // namespace
}  // namespace vistorb
