#include "cli/MainLoopEvents.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace vistorb::cli {
namespace {

constexpr char kInterruptedByte = 'i';
constexpr char kFinishedByte = 'f';
constexpr int kSignals[] = {SIGINT, SIGTERM};

// Written before the handlers are installed, read by them.
volatile std::sig_atomic_t wakeupWriteEnd = -1;
int wakeupReadEnd = -1;
struct sigaction previousActions[2];

void OnSignal(int) {
  const int savedErrno = errno;
  const char byte = kInterruptedByte;
  [[maybe_unused]] const ssize_t written = write(wakeupWriteEnd, &byte, 1);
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
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART | SA_RESETHAND;
  for (int index = 0; index < 2; ++index) {
    sigaction(kSignals[index], &action, &previousActions[index]);
  }
}

MainLoopEvents::~MainLoopEvents() {
  for (int index = 0; index < 2; ++index) {
    sigaction(kSignals[index], &previousActions[index], nullptr);
  }
  close(wakeupReadEnd);
  close(wakeupWriteEnd);
  wakeupReadEnd = -1;
  wakeupWriteEnd = -1;
}

bool MainLoopEvents::Ready() const { return wakeupReadEnd >= 0; }

void MainLoopEvents::NotifyJobFinished() {
  const char byte = kFinishedByte;
  [[maybe_unused]] const ssize_t written = write(wakeupWriteEnd, &byte, 1);
}

MainLoopEvents::Event MainLoopEvents::Wait(std::chrono::milliseconds tickInterval) {
  pollfd wakeup{wakeupReadEnd, POLLIN, 0};
  if (poll(&wakeup, 1, static_cast<int>(tickInterval.count())) <= 0) return Event::Tick;
  char byte = 0;
  if (read(wakeupReadEnd, &byte, 1) != 1) return Event::Tick;
  return byte == kInterruptedByte ? Event::Interrupted : Event::JobFinished;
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
