// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/StopSignals.h"

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>

#include "app/CVistorbDlg.h"

namespace vistorb {

StopSignals::StopSignals() {
  if (!signals_.Ready()) return;
  notifier_ = std::make_unique<QSocketNotifier>(signals_.readEnd(), QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, &StopSignals::ReadWakeup);
}

StopSignals::~StopSignals() = default;

void StopSignals::ReadWakeup() {
  for (int byte = signals_.Take(); byte >= 0; byte = signals_.Take()) {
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
