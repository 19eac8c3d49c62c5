// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/QtWindowServices.h"

#include <QFile>
#include <QMessageBox>
#include <QThread>
#include <algorithm>
#include <memory>
#include <utility>

#include "app/CVistorbDlg.h"
#include "app/Translations.h"

namespace vistorb {

QtWindowServices::QtWindowServices(CVistorbDlg& window) : window_(window) {}

template <typename Function>
void QtWindowServices::RunOnUiThread(Function&& function) {
  // A call posted to one's own thread would wait for itself.
  if (QThread::currentThread() == thread()) {
    function();
    return;
  }
  {
    std::lock_guard lock(mutex_);
    if (stopped_) return;
  }
  // Shared with the posted call, which may still run after a stop has released the
  // worker; guarded by mutex_. A call still queued when this object goes is dropped
  // with it.
  auto done = std::make_shared<bool>(false);
  QMetaObject::invokeMethod(
      this,
      [this, done, function = std::forward<Function>(function)]() mutable {
        {
          std::lock_guard lock(mutex_);
          if (stopped_) return;
        }
        function();
        {
          std::lock_guard lock(mutex_);
          *done = true;
        }
        callEnded_.notify_all();
      },
      Qt::QueuedConnection);
  if (waitHook_) waitHook_();
  std::unique_lock lock(mutex_);
  callEnded_.wait(lock, [&] { return *done || stopped_; });
}

void QtWindowServices::SetFieldText(FieldRole role, const std::string& text) {
  // Paths arrive as their bytes, everything else as UTF-8.
  const bool path = role == FieldRole::InputPath || role == FieldRole::OutputPath;
  const QString shown =
      path ? QFile::decodeName(QByteArray::fromStdString(text)) : QString::fromStdString(text);
  RunOnUiThread([this, role, shown] { window_.ShowFieldText(role, shown); });
}

void QtWindowServices::EnableOpenButton(bool enabled) {
  RunOnUiThread([this, enabled] { window_.EnableOpenFromPipeline(enabled); });
}

void QtWindowServices::ShowMessageBox(const std::string& text) {
  RunOnUiThread([this, shown = QString::fromStdString(text)] { ShowMessageBoxNow(shown); });
}

void QtWindowServices::SetMessageBoxHook(MessageBoxHook hook) { messageBoxHook_ = std::move(hook); }

void QtWindowServices::SetWaitHook(WaitHook hook) { waitHook_ = std::move(hook); }

void QtWindowServices::StopJobCalls() {
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
  }
  callEnded_.notify_all();
  // The boxes' own event loops end once control returns to them.
  for (QMessageBox* box : openBoxes_) box->done(QMessageBox::Ok);
}

void QtWindowServices::AllowJobCalls() {
  std::lock_guard lock(mutex_);
  stopped_ = false;
}

void QtWindowServices::ShowMessageBoxNow(const QString& text) {
  if (messageBoxHook_) {
    messageBoxHook_(text);
    return;
  }
  QMessageBox box(QMessageBox::NoIcon, ApplicationName(), text, QMessageBox::Ok, &window_);
  // A message may carry a path, which is never markup.
  box.setTextFormat(Qt::PlainText);
  openBoxes_.push_back(&box);
  box.exec();
  std::erase(openBoxes_, &box);
}

}  // namespace vistorb
