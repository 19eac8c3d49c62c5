// SPDX-License-Identifier: GPL-3.0-or-later
// The window services on Qt, for the main window. A call from the job's worker
// thread is posted to the UI thread and the worker waits until it is done (a
// direct call when already on the UI thread); a message box keeps the worker
// waiting until it is dismissed.
//
// Stopping: StopJobCalls wakes every worker call that waits for the UI, dismisses
// the open message boxes and makes later worker calls return at once, so a job
// that is being stopped never waits for the UI thread, and the UI thread may join
// the job's thread straight away.
#pragma once

#include <QObject>
#include <QString>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

#include "app/WindowServices.h"

class QMessageBox;

namespace vistorb {

class CVistorbDlg;

class QtWindowServices : public QObject, public WindowServices {
  Q_OBJECT

 public:
  // Lives on the thread of window, which outlives it.
  explicit QtWindowServices(CVistorbDlg& window);

  void SetFieldText(FieldRole role, const std::string& text) override;
  void EnableOpenButton(bool enabled) override;
  void ShowMessageBox(const std::string& text) override;

  // For tests: runs on the UI thread in place of a message box; the caller waits
  // until it returns. An empty hook restores the real boxes.
  using MessageBoxHook = std::function<void(const QString& text)>;
  void SetMessageBoxHook(MessageBoxHook hook);
  // For tests: runs on the worker once its call has been posted to the UI thread,
  // just before it starts to wait for it.
  using WaitHook = std::function<void()>;
  void SetWaitHook(WaitHook hook);

  // UI thread only. StopJobCalls as above; AllowJobCalls undoes it for the next
  // job, once the stopped job's thread has ended.
  void StopJobCalls();
  void AllowJobCalls();
  void ShowMessageBoxNow(const QString& text);

 private:
  template <typename Function>
  void RunOnUiThread(Function&& function);

  CVistorbDlg& window_;
  MessageBoxHook messageBoxHook_;
  WaitHook waitHook_;
  std::vector<QMessageBox*> openBoxes_;  // UI thread only

  // Written on the UI thread, read by waiting workers.
  std::mutex mutex_;
  std::condition_variable callEnded_;
  bool stopped_ = false;
};

}  // namespace vistorb
