// SPDX-License-Identifier: GPL-3.0-or-later
// The job end to end with the real pipeline on small generated clips, and a
// stand-in module that records its calls.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/FfmpegPtr.h"
#include "job/ConversionJob.h"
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

using testing::CountIntermediateFiles;
using testing::ModuleCalls;
using testing::ReadFile;
using testing::WriteFile;
using Call = testing::RecordingEvents::Call;

// A pipe within the process, through which the embedded module and the test wake
// each other: each side blocks in Receive until the other has sent.
class SignalPipe {
 public:
  SignalPipe() {
    if (pipe(ends_) != 0) throw std::runtime_error("pipe failed");
  }
  SignalPipe(const SignalPipe&) = delete;
  SignalPipe& operator=(const SignalPipe&) = delete;
  ~SignalPipe() {
    close(ends_[0]);
    close(ends_[1]);
  }

  int readEnd() const { return ends_[0]; }
  int writeEnd() const { return ends_[1]; }
  void Send(char signal) const { static_cast<void>(write(ends_[1], &signal, 1)); }
  // The next signal; 0 when the pipe fails.
  char Receive() const {
    char signal = 0;
    return read(ends_[0], &signal, 1) == 1 ? signal : 0;
  }

 private:
  int ends_[2] = {-1, -1};
};

// Breaks the first NAL length of one video packet in the file, so that the decoder
// rejects that packet.
bool DamageVideoPacket(const std::string& path, int packetIndex) {
  AVFormatContext* context = nullptr;
  if (avformat_open_input(&context, path.c_str(), nullptr, nullptr) < 0) return false;
  FormatInput input(context);
  const int video = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  Packet packet(av_packet_alloc());
  std::int64_t position = -1;
  for (int seen = 0; position < 0 && av_read_frame(input.get(), packet.get()) >= 0;) {
    if (packet->stream_index == video && seen++ == packetIndex) position = packet->pos;
    av_packet_unref(packet.get());
  }
  input.reset();
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  file.seekp(position);
  const char length[4] = {0x7F, 0x7F, 0x7F, 0x7F};
  file.write(length, sizeof length);
  return position >= 0 && file.good();
}

class ConversionJobPipelineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::WriteModule(testing::StandInModuleFolder(), testing::kRecordingCopyModule);
    WriteFile("temp.mp4", "the user's own file");
    SampleClipOptions clip;  // 320 x 240, 10 frames, with audio
    ASSERT_EQ(WriteSampleClip("clip.mp4", clip), "");
  }

  void ExpectNoIntermediateLeft() {
    EXPECT_EQ(CountIntermediateFiles(), 0);
    EXPECT_EQ(ReadFile("temp.mp4"), "the user's own file");
  }

  testing::ScratchDirectory scratch_;
  testing::RecordingEvents window_;
  SharedSettings settings_;
};

TEST_F(ConversionJobPipelineTest, SuccessfulConversionCompletesAndCleansUp) {
  std::string intermediate;
  window_.OnTranscodeEnded([&] {
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
      if (entry.path().filename().string().starts_with(".vistorb-")) {
        intermediate = ReadFile(entry.path() / "intermediate.mp4");
      }
    }
  });
  // The output is in place and the work folder gone before the outcome waits.
  int workFilesDuringBox = -1;
  bool outputDuringBox = false;
  window_.OnMessageBox([&](const std::string&) {
    workFilesDuringBox = CountIntermediateFiles();
    outputDuringBox = std::filesystem::exists("Vistorb.mp4");
  });

  EXPECT_EQ(RunConversionJob("clip.mp4", window_, settings_, kStandIn).kind, Kind::Completed);

  EXPECT_EQ(window_.messages(), std::vector<std::string>{"completed!"});
  const auto calls = ModuleCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_TRUE(calls[0].first.starts_with(".vistorb-") && calls[0].first.ends_with(".mp4"))
      << calls[0].first;
  // The module writes into the work folder; the job renames its file into place.
  EXPECT_TRUE(calls[0].second.starts_with(".vistorb-") && calls[0].second.ends_with("/Vistorb.mp4"))
      << calls[0].second;
  EXPECT_FALSE(intermediate.empty());
  EXPECT_EQ(ReadFile("Vistorb.mp4"), intermediate) << "the module's copy";
  EXPECT_EQ(workFilesDuringBox, 0);
  EXPECT_TRUE(outputDuringBox);
  ExpectNoIntermediateLeft();

  // Open comes back when the transcode ends, before the outcome is shown.
  const std::vector<Call> recorded = window_.calls();
  const auto enabled = std::find_if(recorded.begin(), recorded.end(), [](const Call& call) {
    return call.kind == Call::Kind::EnableOpenButton && call.enabled;
  });
  const auto box = std::find_if(recorded.begin(), recorded.end(), [](const Call& call) {
    return call.kind == Call::Kind::ShowMessageBox;
  });
  EXPECT_LT(enabled - recorded.begin(), box - recorded.begin());
}

TEST_F(ConversionJobPipelineTest, RaisingModuleEndsInSaveFail) {
  testing::WriteModule(testing::StandInModuleFolder(),
                       "def inject_metadata(src, dst):\n"
                       "    open('calls.log', 'ab').write(b'called\\0\\0')\n"
                       "    raise OSError(28, 'No space left on device', dst)\n");

  EXPECT_EQ(RunConversionJob("clip.mp4", window_, settings_, kStandIn).kind, Kind::Failed);

  // The reason in one line, then the outcome; the traceback only in the log.
  const std::vector<std::string> expected = {
      "Vistorb.mp4: cannot be written: No space left on device", "save fail !"};
  EXPECT_EQ(window_.messages(), expected);
  ASSERT_FALSE(window_.details().empty());
  EXPECT_EQ(window_.details().front(), "Traceback (most recent call last):");
  EXPECT_EQ(window_.details().back(), "OSError: [Errno 28] No space left on device: 'Vistorb.mp4'");
  EXPECT_EQ(ModuleCalls().size(), 1u);
  EXPECT_FALSE(std::filesystem::exists("Vistorb.mp4"));
  ExpectNoIntermediateLeft();
}

// A module that returns as if it had succeeded has still failed when its output is
// missing or shorter than the video: nothing is placed, the reason is told.
TEST_F(ConversionJobPipelineTest, AModuleThatWritesNoWholeVideoEndsInSaveFail) {
  const struct {
    const char* name;
    const char* body;
  } cases[] = {
      {"nothing", "    pass\n"},
      {"half",
       "    data = open(src, 'rb').read()\n    open(dst, 'wb').write(data[:len(data) // 2])\n"},
  };
  for (const auto& moduleCase : cases) {
    SCOPED_TRACE(moduleCase.name);
    testing::RecordingEvents window;
    testing::WriteModule(testing::StandInModuleFolder(),
                         std::string("def inject_metadata(src, dst):\n") + moduleCase.body);

    EXPECT_EQ(RunConversionJob("clip.mp4", window, settings_, kStandIn).kind, Kind::Failed);

    const std::vector<std::string> expected = {
        "Vistorb.mp4: cannot be written: the metadata step left it shorter than the video or "
        "wrote none",
        "save fail !"};
    EXPECT_EQ(window.messages(), expected);
    EXPECT_FALSE(std::filesystem::exists("Vistorb.mp4"));
    ExpectNoIntermediateLeft();
  }
}

// A damaged packet costs that packet: counted and shown, and the job still completes.
TEST_F(ConversionJobPipelineTest, DamagedPacketIsCountedAndTheJobCompletes) {
  ASSERT_TRUE(DamageVideoPacket("clip.mp4", 4));

  ConversionOutcome lostOne = ConversionOutcome::WithLostPictures(1);
  lostOne.pictures = {.written = 9, .expected = 10, .endedEarly = false};
  EXPECT_EQ(RunConversionJob("clip.mp4", window_, settings_, kStandIn), lostOne);

  EXPECT_EQ(window_.messages(),
            (std::vector<std::string>{"1 frames failed to save correctly!", "completed!"}));
  EXPECT_EQ(ModuleCalls().size(), 1u);
  EXPECT_TRUE(std::filesystem::exists("Vistorb.mp4"));
  ExpectNoIntermediateLeft();
}

TEST_F(ConversionJobPipelineTest, OutputPathIsReadAfterTheTranscode) {
  // A new output path confirmed while the transcode runs is the one injected.
  window_.OnField([&](FieldRole role) {
    if (role == FieldRole::OutputPath) settings_.Set({0.0f, false, "chosen later.mp4"});
  });

  EXPECT_EQ(RunConversionJob("clip.mp4", window_, settings_, kStandIn).kind, Kind::Completed);

  ASSERT_EQ(ModuleCalls().size(), 1u);
  EXPECT_TRUE(ModuleCalls()[0].second.ends_with("/chosen later.mp4")) << ModuleCalls()[0].second;
  EXPECT_TRUE(std::filesystem::exists("chosen later.mp4"));
  EXPECT_FALSE(std::filesystem::exists("Vistorb.mp4"));
}

TEST_F(ConversionJobPipelineTest, StopDuringTheTranscodeLeavesNothing) {
  std::stop_source stop;
  window_.OnField([&](FieldRole role) {
    if (role == FieldRole::InputWidth) stop.request_stop();
  });

  EXPECT_EQ(RunConversionJob("clip.mp4", window_, settings_, kStandIn, stop.get_token()).kind,
            Kind::Cancelled);

  EXPECT_TRUE(window_.messages().empty()) << "no outcome box";
  EXPECT_TRUE(ModuleCalls().empty()) << "no injection";
  EXPECT_FALSE(std::filesystem::exists("Vistorb.mp4"));
  ExpectNoIntermediateLeft();
}

// The module cannot be interrupted: a stop that comes while it runs lets it finish,
// and the job then ends quietly, its output complete.
TEST_F(ConversionJobPipelineTest, StopDuringTheInjectionLetsTheModuleFinish) {
  const SignalPipe injecting;
  const SignalPipe goOn;
  testing::WriteModule(testing::StandInModuleFolder(),
                       "import os, shutil\n"
                       "def inject_metadata(src, dst):\n"
                       "    os.write(" +
                           std::to_string(injecting.writeEnd()) +
                           ", b'i')\n"
                           "    os.read(" +
                           std::to_string(goOn.readEnd()) +
                           ", 1)\n"
                           "    shutil.copyfile(src, dst)\n");
  std::promise<ConversionOutcome::Kind> outcome;
  ConversionJob job;
  job.Start("clip.mp4", window_, settings_, kStandIn, [&](const ConversionOutcome& result) {
    outcome.set_value(result.kind);
    injecting.Send('e');  // a job that ends without the module leaves no one waiting
  });
  ASSERT_EQ(injecting.Receive(), 'i') << "the job ended before the module ran";
  job.RequestStop();
  goOn.Send('g');

  EXPECT_EQ(outcome.get_future().get(), Kind::Cancelled);
  job.Wait();
  EXPECT_TRUE(window_.messages().empty()) << "no outcome box after a stop";
  EXPECT_TRUE(std::filesystem::exists("Vistorb.mp4"));
  ExpectNoIntermediateLeft();
}

TEST_F(ConversionJobPipelineTest, TwoJobsInARowEachImportTheModuleAfresh) {
  testing::WriteModule(testing::StandInModuleFolder(),
                       std::string("open('imports.log', 'a').write('imported\\n')\n") +
                           testing::kRecordingCopyModule);
  ConversionJob job;
  std::vector<ConversionOutcome::Kind> outcomes;
  for (const char* output : {"first.mp4", "second.mp4"}) {
    settings_.Set({0.0f, false, output});
    job.Start("clip.mp4", window_, settings_, kStandIn,
              [&](const ConversionOutcome& outcome) { outcomes.push_back(outcome.kind); });
    job.Wait();
  }

  EXPECT_EQ(outcomes, (std::vector<ConversionOutcome::Kind>{Kind::Completed, Kind::Completed}));
  EXPECT_EQ(ReadFile("imports.log"), "imported\nimported\n");
  EXPECT_TRUE(std::filesystem::exists("first.mp4"));
  EXPECT_TRUE(std::filesystem::exists("second.mp4"));
  ExpectNoIntermediateLeft();
}

TEST_F(ConversionJobPipelineTest, DestroyingTheOwnerStopsARunningJob) {
  SampleClipOptions longClip;
  longClip.frameCount = 300;
  ASSERT_EQ(WriteSampleClip("long.mp4", longClip), "");
  std::promise<void> inFrameLoop;
  window_.OnField([&](FieldRole role) {
    if (role == FieldRole::OutputPath) inFrameLoop.set_value();
  });
  std::promise<ConversionOutcome::Kind> outcome;
  {
    ConversionJob job;
    job.Start("long.mp4", window_, settings_, kStandIn,
              [&](const ConversionOutcome& result) { outcome.set_value(result.kind); });
    // A generous limit, so that a pipeline that never gets there fails the test.
    ASSERT_EQ(inFrameLoop.get_future().wait_for(std::chrono::minutes(2)),
              std::future_status::ready);
  }

  EXPECT_EQ(outcome.get_future().get(), Kind::Cancelled);
  EXPECT_TRUE(window_.messages().empty());
  EXPECT_TRUE(ModuleCalls().empty());
  EXPECT_FALSE(std::filesystem::exists("Vistorb.mp4"));
  ExpectNoIntermediateLeft();
}

}  // namespace
}  // namespace vistorb
