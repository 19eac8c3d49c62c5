#include "cli/MainLoopEvents.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <iterator>

#include "job/IntermediateFile.h"

namespace vistorb::cli {
namespace {

// Bytes on the self-pipe: a stop signal's number (all below 32), or this.
constexpr unsigned char kFinishedByte = 0xff;
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int kSignalCount = static_cast<int>(std::size(kSignals));

// Written before the handlers are installed, read by them.
volatile std::sig_atomic_t wakeupWriteEnd = -1;
int wakeupReadEnd = -1;
struct sigaction previousActions[kSignalCount];
// The main thread takes every stop signal (the others block them), so the
// handler never runs twice at once.
volatile std::sig_atomic_t stopSignalsSeen = 0;

// Async-signal-safe calls only.
void OnSignal(int signal) {
  const int savedErrno = errno;
  const bool second = stopSignalsSeen != 0;
  stopSignalsSeen = 1;
  if (second) {
    // Ends at once, as the signal's own action would, but leaves no intermediate
    // file behind. The raised signal is blocked until this handler returns.
    RemoveIntermediateFilesNow();
    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    sigaction(signal, &defaultAction, nullptr);
    raise(signal);
  } else {
    const auto byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = write(wakeupWriteEnd, &byte, 1);
  }
  errno = savedErrno;
}

sigset_t SignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : kSignals) sigaddset(&set, signal);
  return set;
}

}  // namespace

MainLoopEvents::MainLoopEvents() {
  int ends[2] = {-1, -1};
  // Non-blocking: the handler never waits, and a full pipe already holds a wake-up.
  if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0) {
    wakeupReadEnd = ends[0];
    wakeupWriteEnd = ends[1];
  }
  stopSignalsSeen = 0;
  struct sigaction action {};
  action.sa_handler = OnSignal;
  // One handler at a time, whichever stop signals come together.
  action.sa_mask = SignalSet();
  action.sa_flags = SA_RESTART;
  for (int index = 0; index < kSignalCount; ++index) {
    sigaction(kSignals[index], &action, &previousActions[index]);
  }
}

MainLoopEvents::~MainLoopEvents() {
  for (int index = 0; index < kSignalCount; ++index) {
    sigaction(kSignals[index], &previousActions[index], nullptr);
  }
  close(wakeupReadEnd);
  close(wakeupWriteEnd);
  wakeupReadEnd = -1;
  wakeupWriteEnd = -1;
}

bool MainLoopEvents::Ready() const { return wakeupReadEnd >= 0; }

void MainLoopEvents::NotifyJobFinished() {
  const unsigned char byte = kFinishedByte;
  [[maybe_unused]] const ssize_t written = write(wakeupWriteEnd, &byte, 1);
}

MainLoopEvents::Event MainLoopEvents::Wait(std::chrono::milliseconds tickInterval) {
  pollfd wakeup{wakeupReadEnd, POLLIN, 0};
  if (poll(&wakeup, 1, static_cast<int>(tickInterval.count())) <= 0) return {};
  unsigned char byte = 0;
  if (read(wakeupReadEnd, &byte, 1) != 1) return {};
  if (byte == kFinishedByte) return {Event::Kind::JobFinished, 0};
  return {Event::Kind::Stop, byte};
}

MainLoopEvents::SignalsBlocked::SignalsBlocked() {
  const sigset_t set = SignalSet();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

MainLoopEvents::SignalsBlocked::~SignalsBlocked() {
  const sigset_t set = SignalSet();
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

}  // namespace vistorb::cli
