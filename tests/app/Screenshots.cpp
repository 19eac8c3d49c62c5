// vistorb-screenshots: shows the main window (as after start-up, and with every
// field filled), the About box and the settings dialog in the language variant
// that the locale picks, and saves what the display shows of each as PNG files
// <folder>/<language>-<window>.png. Run it on a real display or Xvfb
// (tools/take-screenshots runs all four languages).
#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QTest>
#include <cstdio>

#include "app/CAboutDlg.h"
#include "app/CVistorbDlg.h"
#include "app/Language.h"
#include "app/Translations.h"
#include "resources/AppIcon.h"
#include "settings/Setting.h"
#include "tests/app/FakeFileChooser.h"

using namespace vistorb;

namespace {

bool Save(QWidget& window, const QDir& folder, const QString& name) {
  window.show();
  if (!QTest::qWaitForWindowExposed(&window)) return false;
  QTest::qWait(200);  // let the first paint reach the display
  const QPixmap shot = window.screen()->grabWindow(window.winId());
  const QString path = folder.filePath(name + ".png");
  std::printf("%s %dx%d\n", qPrintable(path), shot.width(), shot.height());
  window.hide();
  return shot.save(path, "PNG");
}

void FillFields(CVistorbDlg& window) {
  window.ShowFieldText(FieldRole::InputName, QStringLiteral("camera-clip.mp4"));
  window.ShowFieldText(FieldRole::InputPath, QStringLiteral("/home/user/Videos/camera-clip.mp4"));
  window.ShowFieldText(FieldRole::InputSize, QStringLiteral("117.74 M"));
  window.ShowFieldText(FieldRole::InputWidth, QStringLiteral("1920"));
  window.ShowFieldText(FieldRole::InputHeight, QStringLiteral("1080"));
  window.ShowFieldText(FieldRole::OutputPath, QStringLiteral("Vistorb.mp4"));
  window.ShowFieldText(FieldRole::OutputWidth, QStringLiteral("3392"));
  window.ShowFieldText(FieldRole::OutputHeight, QStringLiteral("1080"));
  window.windowServices().expectedFrameCount = 100;
  window.windowServices().framesProcessed = 42;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  const QDir folder(QFile::decodeName(argv[1]));
  const Language language = LanguageFromEnvironment();
  const QString prefix = QString::fromLatin1(LanguageCode(language)) + '-';
  Translations translations;
  translations.Install(language);
  QApplication::setWindowIcon(AppIcon());

  testing::FakeFileChooser chooser;
  bool saved = true;
  {
    CVistorbDlg window(language, &chooser);
    saved &= Save(window, folder, prefix + "main");
    FillFields(window);
    QTest::qWait(250);  // two ticks of the progress timer
    saved &= Save(window, folder, prefix + "main-filled");

    CAboutDlg about(&window);
    saved &= Save(about, folder, prefix + "about");
    Setting settings(&window, &chooser);
    saved &= Save(settings, folder, prefix + "settings");
  }
  return saved ? 0 : 1;
}
