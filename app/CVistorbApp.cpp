#include "app/CVistorbApp.h"

#include "app/CVistorbDlg.h"
#include "resources/AppIcon.h"

namespace vistorb {

CVistorbApp::CVistorbApp(int& argc, char** argv)
    : QApplication(argc, argv), language_(LanguageFromEnvironment()) {
  setApplicationName(QStringLiteral("vistorb"));
  setDesktopFileName(QStringLiteral("org.vistorb.Vistorb"));
  setWindowIcon(AppIcon());
  translations_.Install(language_);
}

int CVistorbApp::InitInstance() {
  CVistorbDlg window(language_);
  window.exec();
  return 0;
}

}  // namespace vistorb
