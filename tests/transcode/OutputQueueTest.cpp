// SPDX-License-Identifier: GPL-3.0-or-later
// The hand-off between the reading and the output side of a conversion: order, the
// frame pool's bound, the halt, and stop ending every wait.
#include <gtest/gtest.h>

#include <thread>

#include "output/OutputQueue.h"

namespace vistorb {
namespace {

std::vector<Frame> Pool(int size) {
  std::vector<Frame> pool;
  for (int index = 0; index < size; ++index) pool.emplace_back(av_frame_alloc());
  return pool;
}

OutputItem Failure(const char* message) {
  return {.kind = OutputItem::Kind::Failure, .message = message};
}

TEST(OutputQueueTest, ItemsComeOutInOrderUntilClosed) {
  OutputQueue queue({}, Pool(0));
  queue.Push(Failure("first"));
  queue.Push(Failure("second"));
  queue.Push({.kind = OutputItem::Kind::Drain});
  queue.Close();
  std::vector<std::string> seen;
  while (std::optional<OutputItem> item = queue.Pop()) {
    seen.push_back(item->message ? item->message : "drain");
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"first", "second", "drain"}));
  EXPECT_FALSE(queue.Pop());
}

TEST(OutputQueueTest, PoolFramesComeBackForReuse) {
  OutputQueue queue({}, Pool(2));
  Frame first = queue.TakeFreeFrame();
  Frame second = queue.TakeFreeFrame();
  ASSERT_TRUE(first && second);
  const AVFrame* returned = first.get();
  // The reading side waits for a frame until the output side gives one back.
  std::jthread output([&] { queue.ReturnFrame(std::move(first)); });
  Frame third = queue.TakeFreeFrame();
  EXPECT_EQ(third.get(), returned);
}

TEST(OutputQueueTest, MessagesAreTakenOnceInOrder) {
  OutputQueue queue({}, Pool(0));
  queue.LeaveMessage("a");
  queue.LeaveMessage("b");
  EXPECT_EQ(queue.TakeMessages(), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(queue.TakeMessages().empty());
}

TEST(OutputQueueTest, HaltEndsTheWaitForAFrame) {
  OutputQueue queue({}, Pool(1));
  Frame only = queue.TakeFreeFrame();
  ASSERT_TRUE(only);
  EXPECT_FALSE(queue.Halted());
  std::jthread output([&] { queue.Halt(); });
  EXPECT_FALSE(queue.TakeFreeFrame());
  EXPECT_TRUE(queue.Halted());
}

TEST(OutputQueueTest, StopEndsEveryWait) {
  std::stop_source stop;
  OutputQueue queue(stop.get_token(), Pool(0));
  std::jthread output([&] { EXPECT_FALSE(queue.Pop()); });
  std::jthread requester([&] { stop.request_stop(); });
  EXPECT_FALSE(queue.TakeFreeFrame());
  output.join();
  // Once stopped, what is still queued is not handed out.
  queue.Push(Failure("late"));
  EXPECT_FALSE(queue.Pop());
}

}  // namespace
}  // namespace vistorb
