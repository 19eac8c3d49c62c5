// SPDX-License-Identifier: GPL-3.0-or-later
// The job's order and outcomes where the transcode fails or never runs, and the
// thread that owns a job.
#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <string>
#include <thread>

#include "job/ConversionJob.h"
#include "tests/support/FakeModules.h"
#include "tests/support/RecordingEvents.h"
#include "tests/support/ScratchDirectory.h"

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

using testing::CountIntermediateFiles;
using testing::ReadFile;
using testing::RecordingEvents;
using testing::ScratchDirectory;
using testing::WriteFile;
using Call = RecordingEvents::Call;

class ConversionJobTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::WriteModule(testing::StandInModuleFolder(), testing::kRecordingCopyModule);
    WriteFile("temp.mp4", "the user's own file");
  }
  void ExpectNothingLeftBehind() {
    EXPECT_EQ(CountIntermediateFiles(), 0);
    EXPECT_EQ(ReadFile("temp.mp4"), "the user's own file");
    EXPECT_FALSE(std::filesystem::exists("calls.log")) << "the module must not have run";
    EXPECT_FALSE(std::filesystem::exists("Vistorb.mp4"));
  }

  ScratchDirectory scratch_;
  RecordingEvents window_;
  SharedSettings settings_;
};

TEST_F(ConversionJobTest, FailedTranscodeSavesNothingAndNeverInjects) {
  EXPECT_EQ(RunConversionJob("missing.mp4", window_, settings_, kStandIn).kind, Kind::Failed);

  ASSERT_FALSE(window_.messages().empty());
  EXPECT_EQ(window_.messages().back(), "save fail !");
  EXPECT_TRUE(window_.openEnabled());
  ExpectNothingLeftBehind();
}

// The work folder goes as soon as the conversion has failed, before its outcome
// waits for the user.
TEST_F(ConversionJobTest, WorkFolderIsGoneWhileTheOutcomeIsShown) {
  int intermediateFilesDuringBox = -1;
  window_.OnMessageBox(
      [&](const std::string&) { intermediateFilesDuringBox = CountIntermediateFiles(); });

  RunConversionJob("missing.mp4", window_, settings_, kStandIn);

  EXPECT_EQ(intermediateFilesDuringBox, 0) << "removed before the box is shown";
  EXPECT_EQ(CountIntermediateFiles(), 0);
}

TEST_F(ConversionJobTest, StopRequestedEndsQuietly) {
  std::stop_source stop;
  stop.request_stop();

  EXPECT_EQ(RunConversionJob("missing.mp4", window_, settings_, kStandIn, stop.get_token()).kind,
            Kind::Cancelled);

  EXPECT_TRUE(window_.messages().empty()) << "cancelling is not failing";
  ExpectNothingLeftBehind();
}

TEST_F(ConversionJobTest, NoIntermediateFileMeansSaveFailWithTheReasonAndOpenEnabled) {
  // Nothing can be created in a working directory that has been removed.
  const std::filesystem::path gone = scratch_.path() / "gone";
  std::filesystem::create_directory(gone);
  std::filesystem::current_path(gone);
  std::filesystem::remove(gone);

  const ConversionOutcome outcome = RunConversionJob("missing.mp4", window_, settings_, kStandIn);
  EXPECT_EQ(outcome.kind, Kind::Refused);
  EXPECT_EQ(outcome.reason, "Vistorb.mp4: cannot be written: No such file or directory");

  const std::vector<Call> calls = window_.calls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].kind, Call::Kind::EnableOpenButton);
  EXPECT_TRUE(calls[0].enabled);
  EXPECT_EQ(calls[1].kind, Call::Kind::ShowMessageBox);
  // The output's name, never the intermediate file's.
  EXPECT_EQ(calls[1].text, "Vistorb.mp4: cannot be written: No such file or directory");
  EXPECT_EQ(calls[2].kind, Call::Kind::ShowMessageBox);
  EXPECT_EQ(calls[2].text, "save fail !");
  std::filesystem::current_path(scratch_.path());
  ExpectNothingLeftBehind();
}

TEST_F(ConversionJobTest, OwnerRunsTheJobOnItsWorkerAndReportsTheOutcome) {
  ConversionJob job;
  EXPECT_FALSE(job.Running());
  std::promise<std::thread::id> callbackThread;
  std::promise<bool> runningInCallback;
  std::promise<ConversionOutcome::Kind> outcome;

  job.Start("missing.mp4", window_, settings_, kStandIn, [&](const ConversionOutcome& result) {
    callbackThread.set_value(std::this_thread::get_id());
    runningInCallback.set_value(job.Running());
    outcome.set_value(result.kind);
  });
  job.Wait();

  EXPECT_NE(callbackThread.get_future().get(), std::this_thread::get_id());
  EXPECT_TRUE(runningInCallback.get_future().get()) << "running until the callback has run";
  EXPECT_EQ(outcome.get_future().get(), Kind::Failed);
  EXPECT_FALSE(job.Running());
  EXPECT_EQ(window_.messages().back(), "save fail !");
}

TEST_F(ConversionJobTest, OwnerRunsJobsOneAfterAnother) {
  ConversionJob job;
  std::atomic<int> finished{0};
  for (int round = 0; round < 3; ++round) {
    job.Start("missing.mp4", window_, settings_, kStandIn,
              [&](const ConversionOutcome&) { ++finished; });
  }
  job.Wait();

  EXPECT_EQ(finished.load(), 3);
  EXPECT_EQ(window_.messages().size(), 3u);
  ExpectNothingLeftBehind();
}

}  // namespace
}  // namespace vistorb
