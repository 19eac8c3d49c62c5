#include "app/StopSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <iterator>

#include "app/CVistorbDlg.h"
#include "job/IntermediateFile.h"

namespace vistorb {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int kSignalCount = static_cast<int>(std::size(kSignals));

// Written before the handlers are installed, read by them.
int wakeupEnds[2] = {-1, -1};
struct sigaction previousActions[kSignalCount];
// Any thread may take the signal, so the handler counts with an atomic.
std::atomic<int> stopSignalsSeen{0};
static_assert(std::atomic<int>::is_always_lock_free, "used by a signal handler");

// Async-signal-safe calls only.
void OnSignal(int signal) {
  const int savedErrno = errno;
  if (stopSignalsSeen.fetch_add(1) > 0) {
    // Ends at once, as the signal's own action would, but leaves no intermediate
    // file behind.
    RemoveIntermediateFilesNow();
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

StopSignals::StopSignals() {
  stopSignalsSeen = 0;
  // Non-blocking: the handler never waits, and a full pipe already holds a wake-up.
  if (pipe2(wakeupEnds, O_CLOEXEC | O_NONBLOCK) != 0) return;
  notifier_ = new QSocketNotifier(wakeupEnds[0], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &StopSignals::ReadWakeup);
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  for (const int signal : kSignals) sigaddset(&action.sa_mask, signal);
  action.sa_flags = SA_RESTART;
  for (int index = 0; index < kSignalCount; ++index) {
    sigaction(kSignals[index], &action, &previousActions[index]);
  }
}

StopSignals::~StopSignals() {
  if (!notifier_) return;
  for (int index = 0; index < kSignalCount; ++index) {
    sigaction(kSignals[index], &previousActions[index], nullptr);
  }
  delete notifier_;
  for (int& end : wakeupEnds) {
    close(end);
    end = -1;
  }
}

void StopSignals::ReadWakeup() {
  unsigned char byte = 0;
  while (read(wakeupEnds[0], &byte, 1) == 1) {
    if (signal_ != 0) continue;
    signal_ = byte;
    emit stopRequested(signal_);
  }
}

void CloseOnStopSignal(StopSignals& stopSignals, CVistorbDlg& window) {
  QObject::connect(&stopSignals, &StopSignals::stopRequested, &window, [&window] {
    // Dialogs over the window run event loops of their own, inside the window's:
    // they end first, answered as Cancel or No.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* dialog = qobject_cast<QDialog*>(widget);
      if (dialog && dialog != &window && dialog->isVisible()) dialog->reject();
    }
    window.reject();
  });
}

}  // namespace vistorb
