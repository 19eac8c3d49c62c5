#include "app/CVistorbApp.h"

#include <QTimer>
#include <cstdio>

#include "app/CVistorbDlg.h"
#include "resources/AppIcon.h"

namespace vistorb {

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

int CVistorbApp::InitInstance() {
  const QStringList files = arguments().mid(1);
  if (files.size() > 1) {
    std::fprintf(stderr, "usage: vistorb [FILE]\n");
    return 2;
  }
  CVistorbDlg window(language_);
  if (!files.isEmpty()) OpenWhenShown(window, files.front());
  window.exec();
  return 0;
}

}  // namespace vistorb
