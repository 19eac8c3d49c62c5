// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/CVistorbApp.h"

#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "app/CVistorbDlg.h"
#include "app/StopSignals.h"
#include "job/Version.h"
#include "resources/AppIcon.h"

namespace vistorb {
namespace {

constexpr const char* USAGE =
    "Usage: vistorb [FILE]\n"
    "Shows the Vistorb window; FILE, a camera video, is opened as if chosen with Open.\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n";

}  // namespace

CVistorbApp::CVistorbApp(int& argc, char** argv)
    : QApplication(argc, argv), language_(LanguageFromEnvironment()) {
  setApplicationName(QStringLiteral("vistorb"));
  setDesktopFileName(QLatin1String(APP_ID));
  setWindowIcon(AppIcon());
  translations_.Install(language_);
}

void OpenWhenShown(CVistorbDlg& window, const QString& file) {
  QTimer::singleShot(0, &window, [&window, file] { window.OpenFile(file); });
}

// Whether Qt has a display to open: without one it ends the process with an abort
// and a hint to reinstall the program.
bool DisplayGiven(int argc, char** argv) {
  for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return true;
  }
  for (int index = 1; index < argc; ++index) {
    if (std::string_view(argv[index]) == "-platform") return true;
  }
  return false;
}

std::optional<int> AnswerWithoutWindow(int argc, char** argv) {
  const std::string_view argument = argc == 2 ? argv[1] : "";
  if (argument == "--help") {
    std::printf("%s", USAGE);
    return 0;
  }
  if (argument == "--version") {
    std::fputs(VersionBanner("vistorb").c_str(), stdout);
    return 0;
  }
  if (!DisplayGiven(argc, argv)) {
    std::fprintf(stderr,
                 "vistorb: no display to show the window on (DISPLAY and WAYLAND_DISPLAY are "
                 "not set); vistorb-convert converts without one.\n");
    return 1;
  }
  return std::nullopt;
}

int CVistorbApp::InitInstance() {
  // Qt has taken its own options (-platform, say) out of the arguments by now.
  const QStringList arguments = QCoreApplication::arguments().mid(1);
  // A file whose name starts with "-" is given as ./-name.
  if (arguments.size() > 1 || (arguments.size() == 1 && arguments.front().startsWith('-'))) {
    std::fprintf(stderr, "%s", USAGE);
    return 2;
  }
  StopSignals stopSignals;
  CVistorbDlg window(language_);
  CloseOnStopSignal(stopSignals, window);
  if (!arguments.isEmpty()) OpenWhenShown(window, arguments.front());
  window.exec();
  // As shells report a program that a signal ended.
  return stopSignals.signal() != 0 ? 128 + stopSignals.signal() : 0;
}

}  // namespace vistorb
