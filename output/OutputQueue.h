// SPDX-License-Identifier: GPL-3.0-or-later
// The hand-off between the two sides of a conversion's frame loop: the reading side
// (demultiplexer, decoder, engine, scalers) pushes what is to be written in reading
// order; the writing side (encoder and multiplexer) takes it in that order. The
// encoder frames circulate between them through a pool, so pictures in flight are
// bounded by the pool's size.
//
// Threads: one reading thread and one writing thread; every member may be called
// from either. Waits end when the conversion's stop is requested.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "common/FfmpegPtr.h"
#include "common/FrameFailures.h"

namespace vistorb {

struct OutputItem {
  enum class Kind {
    Picture,          // encode picture
    CopiedPacket,     // write packet, already in its output stream's time base and index
    ConvertedPacket,  // convert packet, of its input stream and in its time base
    Failure,          // a failure of the reading side: count it and show message, if any
    Drain,            // drain the encoder and every stream conversion
  };
  Kind kind = Kind::Drain;
  Frame picture{};  // a frame of the pool, its pts set
  std::int64_t pictureDuration = 0;
  Packet packet{};
  const char* message = nullptr;
  FailureSide side = FailureSide::Output;
};

class OutputQueue {
 public:
  OutputQueue(std::stop_token stop, std::vector<Frame> pool);
  OutputQueue(const OutputQueue&) = delete;
  OutputQueue& operator=(const OutputQueue&) = delete;

  // Reading side. A free frame of the pool; null once stopped or halted.
  Frame TakeFreeFrame();
  void Push(OutputItem item);
  // No item follows; the writing side ends when it has taken the last one.
  void Close();
  // The messages the writing side has left for the reading side to show, oldest first.
  std::vector<std::string> TakeMessages();

  // Writing side. The next item; none once the queue is closed and empty, or stopped.
  std::optional<OutputItem> Pop();
  void ReturnFrame(Frame frame);
  void LeaveMessage(std::string text);
  // The output cannot go on: the reading side stops reading, and the writing side
  // drops every item that follows.
  void Halt();

  bool Halted() const;

 private:
  const std::stop_token stop_;
  mutable std::mutex mutex_;
  std::condition_variable_any changed_;
  std::deque<OutputItem> items_;
  std::vector<Frame> pool_;
  std::vector<std::string> messages_;
  bool closed_ = false;
  bool halted_ = false;
};

}  // namespace vistorb
