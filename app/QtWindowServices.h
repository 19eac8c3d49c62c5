// The window services on Qt, for the main window. Calls from the job's worker
// thread are carried to the UI thread and the worker waits until they are done
// (a direct call when already on the UI thread); message boxes keep the worker
// waiting until they are dismissed.
//
// Closing: once BeginClosing has run, open message boxes are dismissed and later
// ones return at once, so a job that is being stopped never waits for a user who
// has closed the window.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <vector>

#include "services/WindowServices.h"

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

  // UI thread only.
  void BeginClosing();
  void ShowMessageBoxNow(const QString& text);

 private:
  template <typename Function>
  void RunOnUiThread(Function&& function);

  CVistorbDlg& window_;
  MessageBoxHook messageBoxHook_;
  std::vector<QMessageBox*> openBoxes_;  // UI thread only
  bool closing_ = false;                 // UI thread only
};

}  // namespace vistorb
