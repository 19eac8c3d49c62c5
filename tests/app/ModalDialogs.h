// SPDX-License-Identifier: GPL-3.0-or-later
// Answers the dialog or menu that the code under test opens next, from the event
// loop that its own exec() runs: an application-wide event filter sees the window
// shown and posts the answer, so nothing waits on a clock.
#pragma once

#include <QApplication>
#include <QEvent>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <utility>

namespace vistorb::testing {

namespace detail {

// Posts answer(window) for the first window shown that `wanted` accepts, or for
// the one already up, then goes. Posted, because the Show event comes before exec()
// runs its loop, and a dialog ended before that loop runs would leave exec() waiting.
class ShownWindowWatcher : public QObject {
 public:
  ShownWindowWatcher(std::function<bool(QWidget*)> wanted, QWidget* alreadyUp,
                     std::function<void(QWidget*)> answer)
      : QObject(qApp), wanted_(std::move(wanted)), answer_(std::move(answer)) {
    if (alreadyUp && wanted_(alreadyUp)) {
      Answer(alreadyUp);
    } else {
      qApp->installEventFilter(this);
    }
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
      auto* widget = static_cast<QWidget*>(watched);
      if (widget->isWindow() && wanted_(widget)) {
        qApp->removeEventFilter(this);
        Answer(widget);
      }
    }
    return false;
  }

 private:
  void Answer(QWidget* shown) {
    QMetaObject::invokeMethod(
        this,
        [this, shown = QPointer<QWidget>(shown)] {
          if (shown) answer_(shown);
          deleteLater();
        },
        Qt::QueuedConnection);
  }

  std::function<bool(QWidget*)> wanted_;
  std::function<void(QWidget*)> answer_;
};

}  // namespace detail

// Calls answer(dialog) once a modal widget other than `except` is up.
inline void WhenModalOpens(std::function<void(QWidget*)> answer, QWidget* except = nullptr) {
  new detail::ShownWindowWatcher(
      [except](QWidget* widget) { return widget->isModal() && widget != except; },
      QApplication::activeModalWidget(), std::move(answer));
}

// Calls answer(menu) once a popup (a context menu, say) is up.
inline void WhenPopupOpens(std::function<void(QWidget*)> answer) {
  new detail::ShownWindowWatcher([](QWidget* widget) { return widget->windowType() == Qt::Popup; },
                                 QApplication::activePopupWidget(), std::move(answer));
}

}  // namespace vistorb::testing
