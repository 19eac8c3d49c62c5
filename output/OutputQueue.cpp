// SPDX-License-Identifier: GPL-3.0-or-later
#include "output/OutputQueue.h"

#include <utility>

namespace vistorb {

OutputQueue::OutputQueue(std::stop_token stop, std::vector<Frame> pool)
    : stop_(std::move(stop)), pool_(std::move(pool)) {}

Frame OutputQueue::TakeFreeFrame() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, stop_, [this] { return !pool_.empty() || halted_; });
  if (halted_ || pool_.empty()) return nullptr;
  Frame frame = std::move(pool_.back());
  pool_.pop_back();
  return frame;
}

void OutputQueue::Push(OutputItem item) {
  {
    std::lock_guard lock(mutex_);
    items_.push_back(std::move(item));
  }
  changed_.notify_all();
}

void OutputQueue::Close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  changed_.notify_all();
}

std::vector<std::string> OutputQueue::TakeMessages() {
  std::lock_guard lock(mutex_);
  return std::exchange(messages_, {});
}

std::optional<OutputItem> OutputQueue::Pop() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, stop_, [this] { return !items_.empty() || closed_; });
  if (stop_.stop_requested() || items_.empty()) return std::nullopt;
  OutputItem item = std::move(items_.front());
  items_.pop_front();
  return item;
}

void OutputQueue::ReturnFrame(Frame frame) {
  {
    std::lock_guard lock(mutex_);
    pool_.push_back(std::move(frame));
  }
  changed_.notify_all();
}

void OutputQueue::LeaveMessage(std::string text) {
  std::lock_guard lock(mutex_);
  messages_.push_back(std::move(text));
}

void OutputQueue::Halt() {
  {
    std::lock_guard lock(mutex_);
    halted_ = true;
  }
  changed_.notify_all();
}

bool OutputQueue::Halted() const {
  std::lock_guard lock(mutex_);
  return halted_;
}

}  // namespace vistorb
