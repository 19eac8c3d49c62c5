// A stop request ends the conversion promptly and quietly, wherever it arrives.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "tests/support/RecordingWindowServices.h"
#include "tests/support/ScratchDirectory.h"
#include "tests/support/TestClips.h"
#include "tools/SampleClip.h"
#include "transcode/ConvertVideo.h"

namespace vistorb {
namespace {

using testing::RecordingWindowServices;
using testing::ScratchDirectory;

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

  ScratchDirectory scratch_;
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

// A port of the loopback interface that was free a moment ago.
int FreeLoopbackPort() {
  const int probe = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
  getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
  close(probe);
  return ntohs(address.sin_port);
}

// Connects to the port, retrying until something listens there; the socket or -1.
int ConnectWhenListening(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  for (int attempt = 0; attempt < 10000; ++attempt) {
    const int client = socket(AF_INET, SOCK_STREAM, 0);
    if (connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return client;
    close(client);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return -1;
}

// The input is a connection that never sends a byte: opening it blocks in FFmpeg's own
// I/O until the interrupt callback sees the stop.
TEST_F(ConvertVideoCancelTest, StopEndsBlockingInput) {
  const int port = FreeLoopbackPort();
  std::stop_source stop;
  RecordingWindowServices window;
  TranscodeResult result = TranscodeResult::Failed;
  std::thread conversion([&] {
    result = ConvertVideo("tcp://127.0.0.1:" + std::to_string(port) + "?listen=1", output_, window,
                          settings_, {}, stop.get_token());
  });
  const int client = ConnectWhenListening(port);
  stop.request_stop();
  conversion.join();
  if (client >= 0) close(client);

  ASSERT_GE(client, 0) << "the conversion never listened";
  EXPECT_EQ(result, TranscodeResult::Cancelled);
  ExpectQuietEnd(window);
}

}  // namespace
}  // namespace vistorb
