// SPDX-License-Identifier: GPL-3.0-or-later
// Stop signals for the window program: SIGINT (Ctrl-C in the terminal it was
// started from), SIGTERM (the session ending), SIGHUP (that terminal closing) and
// SIGQUIT. Without them a running job would end with the process and leave its
// hidden intermediate file beside the output.
//
// SIGXFSZ is ignored (see StopSignalPipe): a write past the file-size limit fails
// the conversion with "File too large" and leaves no work folder.
//
// The first signal only writes its number to a self-pipe; stopRequested follows on
// the UI thread. A second one ends the process at once, by that signal, after it
// has removed every intermediate file that exists. One instance per process.
#pragma once

#include <QObject>
#include <memory>

#include "job/StopSignals.h"

class QSocketNotifier;

namespace vistorb {

class CVistorbDlg;

class StopSignals : public QObject {
  Q_OBJECT

 public:
  StopSignals();  // installs the handlers
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;
  ~StopSignals() override;  // restores the previous handlers

  // The first stop signal that came, or 0.
  int signal() const { return signal_; }

 signals:
  void stopRequested(int signal);

 private:
  void ReadWakeup();

  StopSignalPipe signals_;
  // After the pipe, so that it goes first: it watches the pipe's read end.
  std::unique_ptr<QSocketNotifier> notifier_;
  int signal_ = 0;
};

// On the first of stopSignals, closes what window has open over it (the settings
// dialog, the question before a replace, About) and then window itself, which
// stops and joins its job.
void CloseOnStopSignal(StopSignals& stopSignals, CVistorbDlg& window);

}  // namespace vistorb
