// SPDX-License-Identifier: GPL-3.0-or-later
// A stop request ends the conversion promptly and quietly, wherever it arrives.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "conversion/ConvertVideo.h"
#include "tests/support/RecordingEvents.h"
#include "tests/support/ScratchDirectory.h"
#include "tests/support/TestClips.h"
#include "tools/SampleClip.h"

namespace vistorb {
namespace {

using testing::RecordingEvents;
using testing::ScratchDirectory;

constexpr int kFrameCount = 150;

// Requests the stop when the window is told the output attributes: the engine exists,
// the output does not yet.
class StopAtOutputAttributes : public RecordingEvents {
 public:
  explicit StopAtOutputAttributes(std::stop_source& stop) : stop_(stop) {}
  void OutputAttributesKnown(const OutputAttributes& output) override {
    RecordingEvents::OutputAttributesKnown(output);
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

  void ExpectQuietEnd(const RecordingEvents& window) { EXPECT_TRUE(window.messages().empty()); }

  ScratchDirectory scratch_;
  std::string input_ = scratch_.Path("in.mp4");
  std::string output_ = scratch_.Path("temp.mp4");
  SharedSettings settings_;
};

TEST_F(ConvertVideoCancelTest, StopBeforeTheStartOpensNothing) {
  std::stop_source stop;
  stop.request_stop();
  RecordingEvents window;
  EXPECT_EQ(ConvertVideo(input_, output_, window, settings_, {}, stop.get_token()).result,
            TranscodeResult::Cancelled);
  ExpectQuietEnd(window);
  EXPECT_EQ(window.framesProcessed.load(), 0);
  EXPECT_FALSE(std::filesystem::exists(output_));
}

TEST_F(ConvertVideoCancelTest, StopOnTheFirstPictureOpensNoOutput) {
  std::stop_source stop;
  StopAtOutputAttributes window(stop);
  EXPECT_EQ(ConvertVideo(input_, output_, window, settings_, {}, stop.get_token()).result,
            TranscodeResult::Cancelled);
  ExpectQuietEnd(window);
  EXPECT_FALSE(std::filesystem::exists(output_));
}

TEST_F(ConvertVideoCancelTest, StopInTheFrameLoopEndsItEarly) {
  std::stop_source stop;
  RecordingEvents window;
  std::jthread requester([&](std::stop_token finished) {
    while (!finished.stop_requested() && window.framesProcessed.load() < 5) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    stop.request_stop();
  });
  EXPECT_EQ(ConvertVideo(input_, output_, window, settings_, {}, stop.get_token()).result,
            TranscodeResult::Cancelled);
  ExpectQuietEnd(window);
  EXPECT_LT(window.framesProcessed.load(), kFrameCount);
}

// A listening socket on a loopback port of the system's choosing.
class LoopbackListener {
 public:
  LoopbackListener() : socket_(socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        listen(socket_, 1) == 0 &&
        getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
      port_ = ntohs(address.sin_port);
    }
  }
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;
  ~LoopbackListener() { close(socket_); }

  int port() const { return port_; }  // 0 when the socket could not listen
  // Blocks until a connection comes; its socket, or -1 once StopAccepting was called.
  int Accept() const { return accept(socket_, nullptr, nullptr); }
  void StopAccepting() const { shutdown(socket_, SHUT_RDWR); }

 private:
  int socket_;
  int port_ = 0;
};

// The input is a connection that never sends a byte: opening it blocks in FFmpeg's own
// I/O until the interrupt callback sees the stop.
TEST_F(ConvertVideoCancelTest, StopEndsBlockingInput) {
  const LoopbackListener listener;
  ASSERT_NE(listener.port(), 0);
  std::stop_source stop;
  RecordingEvents window;
  TranscodeResult result = TranscodeResult::Failed;
  std::thread conversion([&] {
    result = ConvertVideo("tcp://127.0.0.1:" + std::to_string(listener.port()), output_, window,
                          settings_, {}, stop.get_token())
                 .result;
    listener.StopAccepting();  // a conversion that never connected leaves no Accept waiting
  });
  const int connection = listener.Accept();
  stop.request_stop();
  conversion.join();
  if (connection >= 0) close(connection);

  ASSERT_GE(connection, 0) << "the conversion never connected";
  EXPECT_EQ(result, TranscodeResult::Cancelled);
  ExpectQuietEnd(window);
}

}  // namespace
}  // namespace vistorb
