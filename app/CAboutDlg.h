// SPDX-License-Identifier: GPL-3.0-or-later
// The About box: the application icon, the version line and a second line, OK.
#pragma once

#include <QDialog>

namespace vistorb {

class CAboutDlg : public QDialog {
  Q_OBJECT

 public:
  explicit CAboutDlg(QWidget* parent = nullptr);
};

}  // namespace vistorb
