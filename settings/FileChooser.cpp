// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/FileChooser.h"

#include <QFileDialog>

namespace vistorb {

// Filters name each entry the way the user should read it, followed by its
// patterns ("Files (*.a; *.b) (*.a *.b)"); the dialog shows only the name.
constexpr QFileDialog::Options kDialogOptions = QFileDialog::HideNameFilterDetails;

QString SystemFileChooser::ChooseOpenFile(QWidget* parent, const QString& filter) {
  return QFileDialog::getOpenFileName(parent, QString(), QString(), filter, nullptr,
                                      kDialogOptions);
}

QString SystemFileChooser::ChooseSaveFile(QWidget* parent, const QString& proposedPath,
                                          const QString& filter) {
  // No default suffix: a name typed without extension is taken as typed. The
  // dialog asks before it overwrites a file that exists.
  return QFileDialog::getSaveFileName(parent, QString(), proposedPath, filter, nullptr,
                                      kDialogOptions);
}

}  // namespace vistorb
