// A stop request ends the conversion promptly and quietly, wherever it arrives.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/support/RecordingWindowServices.h"
#include "tests/transcode/TestClips.h"
#include "tools/SampleClip.h"
#include "transcode/ConvertVideo.h"

namespace vistorb {
namespace {

using testing::RecordingWindowServices;
using testing::ScratchFolder;

constexpr int kFrameCount = 150;

// Requests the stop when the window is told the output attributes: the engine exists,
// the output does not yet.
class StopAtOutputAttributes : public RecordingWindowServices {
 public:
  explicit StopAtOutputAttributes(std::stop_source& stop) : stop_(stop) {}
  void ShowOutputAttributes(std::int32_t height, std::int32_t width,
                            const std::string& path) override {
    RecordingWindowServices::ShowOutputAttributes(height, width, path);
    stop_.request_stop();
  }

 private:
  std::stop_source& stop_;
};

class ConvertVideoCancelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SampleClipOptions clip;
    clip.lensRadius = 100;
    clip.frameCount = kFrameCount;
    clip.framesPerSecond = 30;
    ASSERT_EQ(WriteSampleClip(input_, clip), "");
  }

  void ExpectQuietEnd(const RecordingWindowServices& window) {
    EXPECT_TRUE(window.messages().empty());
    const auto calls = window.calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back().kind, RecordingWindowServices::Call::Kind::EnableOpenButton);
    int enables = 0;
    for (const auto& call : calls) {
      enables += call.kind == RecordingWindowServices::Call::Kind::EnableOpenButton ? 1 : 0;
    }
    EXPECT_EQ(enables, 1);
  }

  ScratchFolder scratch_;
  std::string input_ = scratch_.Path("in.mp4");
  std::string output_ = scratch_.Path("temp.mp4");
  SharedSettings settings_;
};

TEST_F(ConvertVideoCancelTest, StopBeforeTheStartOpensNothing) {
  std::stop_source stop;
  stop.request_stop();
  RecordingWindowServices window;
  EXPECT_EQ(ConvertVideo(input_, output_, window, settings_, {}, stop.get_token()),
            TranscodeResult::Cancelled);
  ExpectQuietEnd(window);
  EXPECT_EQ(window.framesProcessed.load(), 0);
  EXPECT_FALSE(std::filesystem::exists(output_));
}

TEST_F(ConvertVideoCancelTest, StopOnTheFirstPictureOpensNoOutput) {
  std::stop_source stop;
  StopAtOutputAttributes window(stop);
  EXPECT_EQ(ConvertVideo(input_, output_, window, settings_, {}, stop.get_token()),
            TranscodeResult::Cancelled);
  ExpectQuietEnd(window);
  EXPECT_FALSE(std::filesystem::exists(output_));
}

TEST_F(ConvertVideoCancelTest, StopInTheFrameLoopEndsItEarly) {
  std::stop_source stop;
  RecordingWindowServices window;
  std::jthread requester([&](std::stop_token finished) {
    while (!finished.stop_requested() && window.framesProcessed.load() < 5) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    stop.request_stop();
  });
  EXPECT_EQ(ConvertVideo(input_, output_, window, settings_, {}, stop.get_token()),
            TranscodeResult::Cancelled);
  ExpectQuietEnd(window);
  EXPECT_LT(window.framesProcessed.load(), kFrameCount);
}

}  // namespace
}  // namespace vistorb
