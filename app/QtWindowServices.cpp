#include "app/QtWindowServices.h"

#include <QFile>
#include <QMessageBox>
#include <QThread>
#include <algorithm>
#include <utility>

#include "app/CVistorbDlg.h"
#include "app/Translations.h"

namespace vistorb {

QtWindowServices::QtWindowServices(CVistorbDlg& window) : window_(window) {}

template <typename Function>
void QtWindowServices::RunOnUiThread(Function&& function) {
  // A blocking queued call into one's own thread would wait for itself.
  if (QThread::currentThread() == thread()) {
    function();
  } else {
    QMetaObject::invokeMethod(this, std::forward<Function>(function), Qt::BlockingQueuedConnection);
  }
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

void QtWindowServices::BeginClosing() {
  closing_ = true;
  for (QMessageBox* box : openBoxes_) box->done(QMessageBox::Ok);
}

void QtWindowServices::ShowMessageBoxNow(const QString& text) {
  if (closing_) return;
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
