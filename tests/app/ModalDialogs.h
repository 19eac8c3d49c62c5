// Answers the modal dialog that the code under test opens next: polls for it from
// the event loop that the dialog's own exec() runs.
#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace vistorb::testing {

// Calls answer(dialog) once a modal widget other than `except` is active.
inline void WhenModalOpens(std::function<void(QWidget*)> answer, QWidget* except = nullptr) {
  auto* poll = new QTimer(qApp);
  QObject::connect(poll, &QTimer::timeout, poll, [poll, answer = std::move(answer), except] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || modal == except) return;
    poll->stop();
    poll->deleteLater();
    answer(modal);
  });
  poll->start(10);
}

}  // namespace vistorb::testing
