// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/CVistorbApp.h"

#include <QFile>
#include <QTimer>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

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
  QTimer::singleShot(0, &window, [&window, file] { window.OpenFileBesideIt(file); });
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

namespace {

// Qt's own options, which QApplication takes out of the arguments; given without a
// display they are no usage error of ours.
bool IsQtOption(std::string_view argument, bool& takesValue) {
  static constexpr std::string_view kWithValue[] = {
      "platform",    "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry",
      "qwindowicon", "qwindowtitle",       "session",       "style",  "stylesheet",
      "display",     "geometry",           "title",         "name",   "dialogs"};
  static constexpr std::string_view kAlone[] = {"reverse", "widgetcount", "nograb", "dograb",
                                                "sync"};
  if (argument.starts_with("--")) argument.remove_prefix(1);
  if (!argument.starts_with('-')) return false;
  argument.remove_prefix(1);
  for (std::string_view option : kWithValue) {
    if (argument == option) return takesValue = true;
  }
  for (std::string_view option : kAlone) {
    if (argument == option) {
      takesValue = false;
      return true;
    }
  }
  return false;
}

// --help and --version: a standard output that cannot be written is an error.
int Answer(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "vistorb: write error: %s\n", std::strerror(errno));
    return 1;
  }
  return 0;
}

}  // namespace

std::optional<std::string> UsageProblem(const std::vector<std::string>& arguments) {
  int files = 0;
  for (std::size_t index = 0; index < arguments.size(); ++index) {
    const std::string& argument = arguments[index];
    bool takesValue = false;
    if (IsQtOption(argument, takesValue)) {
      if (takesValue) ++index;
      continue;
    }
    // A file whose name starts with "-" is given as ./-name.
    if (argument.starts_with('-')) return "unrecognized option '" + argument + "'";
    if (++files > 1) return "extra operand '" + argument + "'";
  }
  return std::nullopt;
}

namespace {

int UsageError(const std::string& problem) {
  std::fprintf(stderr,
               "vistorb: %s\nUsage: vistorb [FILE]\nTry 'vistorb --help' for more information.\n",
               problem.c_str());
  return 2;
}

}  // namespace

std::optional<int> AnswerWithoutWindow(int argc, char** argv) {
  const std::string_view argument = argc == 2 ? argv[1] : "";
  if (argument == "--help") return Answer(USAGE);
  if (argument == "--version") return Answer(VersionBanner("vistorb"));
  if (const std::optional<std::string> problem =
          UsageProblem(std::vector<std::string>(argv + 1, argv + argc))) {
    return UsageError(*problem);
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
  std::vector<std::string> remaining;
  for (const QString& argument : arguments)
    remaining.push_back(QFile::encodeName(argument).toStdString());
  if (const std::optional<std::string> problem = UsageProblem(remaining)) {
    return UsageError(*problem);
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
