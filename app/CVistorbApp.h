// SPDX-License-Identifier: GPL-3.0-or-later
// The application object: Qt's application, the language variant the locale
// picks, and the main window run until it closes. One argument, a file, is opened
// as if it had been chosen with Open (the desktop hands a video over that way).
#pragma once

#include <QApplication>
#include <optional>
#include <string>
#include <vector>

#include "app/Language.h"
#include "app/Translations.h"

namespace vistorb {

class CVistorbDlg;

// Opens file (relative to the working folder, or absolute) in window as a user's
// Open would, once the event loop runs (after the window has shown), with its video
// written beside it (CVistorbDlg::OpenFileBesideIt).
void OpenWhenShown(CVistorbDlg& window, const QString& file);

// The arguments' first problem for the usage line ("unrecognized option '--x'",
// "extra operand 'b.mp4'"), Qt's own options aside; nothing when they are fine.
std::optional<std::string> UsageProblem(const std::vector<std::string>& arguments);

// --help and --version (exit 1 when they cannot be written), a usage error (exit
// 2), answered before anything needs a display, and a missing display told in a
// line (exit 1): the exit status, or nothing when the window can be shown.
std::optional<int> AnswerWithoutWindow(int argc, char** argv);

class CVistorbApp : public QApplication {
  Q_OBJECT

 public:
  CVistorbApp(int& argc, char** argv);

  // Shows the main window and returns when it has closed (and its job has ended):
  // 0, or 128 + the signal's number when a stop signal closed it; or names an
  // argument it does not take and returns 2 without a window.
  int InitInstance();

 private:
  const Language language_;
  Translations translations_;
};

}  // namespace vistorb
