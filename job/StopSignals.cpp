// SPDX-License-Identifier: GPL-3.0-or-later
#include "job/StopSignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <iterator>

#include "job/WorkFolder.h"

namespace vistorb {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int kSignalCount = static_cast<int>(std::size(kSignals));

// Written before the handlers are installed, read by them.
int wakeupEnds[2] = {-1, -1};
struct sigaction previousActions[kSignalCount];
// Any thread may take a signal, so the handler counts with an atomic.
std::atomic<int> stopSignalsSeen{0};
static_assert(std::atomic<int>::is_always_lock_free, "used by a signal handler");

// Async-signal-safe calls only.
void OnSignal(int signal) {
  const int savedErrno = errno;
  if (stopSignalsSeen.fetch_add(1) > 0) {
    // Ends at once, as the signal's own action would, but leaves no temporary file
    // of a conversion behind.
    RemoveWorkFoldersNow();
    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    sigaction(signal, &defaultAction, nullptr);
    sigset_t unblocked;
    sigemptyset(&unblocked);
    sigaddset(&unblocked, signal);
    pthread_sigmask(SIG_UNBLOCK, &unblocked, nullptr);
    raise(signal);
  } else {
    const auto byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = write(wakeupEnds[1], &byte, 1);
  }
  errno = savedErrno;
}

}  // namespace

void IgnoreFileSizeSignal() { signal(SIGXFSZ, SIG_IGN); }

StopSignalPipe::StopSignalPipe() {
  IgnoreFileSizeSignal();
  stopSignalsSeen = 0;
  // Non-blocking: the handler never waits, and a full pipe already holds a wake-up.
  if (pipe2(wakeupEnds, O_CLOEXEC | O_NONBLOCK) != 0) return;
  struct sigaction action {};
  action.sa_handler = OnSignal;
  // One handler at a time, whichever stop signals come together.
  action.sa_mask = Signals();
  // No SA_RESTART: a blocking call of the thread that takes the signal ends with
  // EINTR, so that nothing it waits for holds the stop back.
  action.sa_flags = 0;
  for (int index = 0; index < kSignalCount; ++index) {
    sigaction(kSignals[index], &action, &previousActions[index]);
  }
}

StopSignalPipe::~StopSignalPipe() {
  if (!Ready()) return;
  for (int index = 0; index < kSignalCount; ++index) {
    sigaction(kSignals[index], &previousActions[index], nullptr);
  }
  for (int& end : wakeupEnds) {
    close(end);
    end = -1;
  }
}

bool StopSignalPipe::Ready() const { return wakeupEnds[0] >= 0; }

int StopSignalPipe::readEnd() const { return wakeupEnds[0]; }

void StopSignalPipe::Post(unsigned char byte) const {
  [[maybe_unused]] const ssize_t written = write(wakeupEnds[1], &byte, 1);
}

int StopSignalPipe::Take() const {
  unsigned char byte = 0;
  return read(wakeupEnds[0], &byte, 1) == 1 ? byte : -1;
}

sigset_t StopSignalPipe::Signals() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : kSignals) sigaddset(&set, signal);
  return set;
}

}  // namespace vistorb
