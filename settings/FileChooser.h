// SPDX-License-Identifier: GPL-3.0-or-later
// The seam between the dialogs and the system's file dialogs, so that tests can
// answer a file choice without a real dialog. UI thread only.
#pragma once

#include <QString>

class QWidget;

namespace vistorb {

class FileChooser {
 public:
  virtual ~FileChooser() = default;
  // A file that must exist; filter in Qt's form ("Name (*.a *.b);;Other (*)").
  // Returns the full path, or an empty string when the user cancels.
  virtual QString ChooseOpenFile(QWidget* parent, const QString& filter) = 0;
  // Starts at proposedPath (folder and name); asks before overwriting a file that
  // exists. Returns the full path, or an empty string when the user cancels.
  virtual QString ChooseSaveFile(QWidget* parent, const QString& proposedPath,
                                 const QString& filter) = 0;
};

// The system's dialogs (QFileDialog).
class SystemFileChooser : public FileChooser {
 public:
  QString ChooseOpenFile(QWidget* parent, const QString& filter) override;
  QString ChooseSaveFile(QWidget* parent, const QString& proposedPath,
                         const QString& filter) override;
};

}  // namespace vistorb
