// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/MainLoopEvents.h"

#include <poll.h>

namespace vistorb::cli {
namespace {

// A byte on the self-pipe beside the stop signals' numbers (all below 32).
constexpr unsigned char kFinishedByte = 0xff;

}  // namespace

bool MainLoopEvents::Ready() const { return signals_.Ready(); }

void MainLoopEvents::NotifyJobFinished() { signals_.Post(kFinishedByte); }

MainLoopEvents::Event MainLoopEvents::Wait(std::chrono::milliseconds tickInterval) {
  pollfd wakeup{signals_.readEnd(), POLLIN, 0};
  if (poll(&wakeup, 1, static_cast<int>(tickInterval.count())) <= 0) return {};
  const int byte = signals_.Take();
  if (byte < 0) return {};
  if (byte == kFinishedByte) return {Event::Kind::JobFinished, 0};
  return {Event::Kind::Stop, byte};
}

MainLoopEvents::SignalsBlocked::SignalsBlocked() {
  const sigset_t set = StopSignalPipe::Signals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

MainLoopEvents::SignalsBlocked::~SignalsBlocked() {
  const sigset_t set = StopSignalPipe::Signals();
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

}  // namespace vistorb::cli
