// SPDX-License-Identifier: GPL-3.0-or-later
// vistorb-screenshots: shows the main window (as after start-up, with every field
// filled and a long path elided, and during a conversion of a generated clip), the
// question before an existing output is replaced, the About box and the settings
// dialog in the language variant that the locale picks, and saves what the display
// shows of each as PNG files <folder>/<language>-<window>.png. Run it on a real
// display or Xvfb, in an empty working folder (tools/take-screenshots runs all
// four languages).
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <cstdio>

#include "app/CAboutDlg.h"
#include "app/CVistorbDlg.h"
#include "app/Language.h"
#include "app/Translations.h"
#include "resources/AppIcon.h"
#include "settings/Setting.h"
#include "tools/SampleClip.h"

using namespace vistorb;

namespace {

constexpr int CONVERSION_TIMEOUT_MS = 60'000;

bool Grab(QWidget& window, const QDir& folder, const QString& name) {
  if (!QTest::qWaitForWindowExposed(&window)) return false;
  QTest::qWait(200);  // let the first paint reach the display
  const QPixmap shot = window.screen()->grabWindow(window.winId());
  const QString path = folder.filePath(name + ".png");
  std::printf("%s %dx%d\n", qPrintable(path), shot.width(), shot.height());
  return shot.save(path, "PNG");
}

bool Save(QWidget& window, const QDir& folder, const QString& name) {
  window.show();
  const bool saved = Grab(window, folder, name);
  window.hide();
  return saved;
}

void FillFields(CVistorbDlg& window) {
  window.ShowFieldText(FieldRole::InputName, QStringLiteral("camera-clip.mp4"));
  window.ShowFieldText(
      FieldRole::InputPath,
      QStringLiteral("/home/user/Videos/Holidays 2026/Mountains/Day 3 - the ridge walk/"
                     "camera-clip.mp4"));
  window.ShowFieldText(FieldRole::InputSize, QStringLiteral("117.74 M"));
  window.ShowFieldText(FieldRole::InputWidth, QStringLiteral("1920"));
  window.ShowFieldText(FieldRole::InputHeight, QStringLiteral("1080"));
  window.ShowFieldText(FieldRole::OutputPath, QStringLiteral("Vistorb.mp4"));
  window.ShowFieldText(FieldRole::OutputWidth, QStringLiteral("3392"));
  window.ShowFieldText(FieldRole::OutputHeight, QStringLiteral("1080"));
  window.windowServices().expectedFrameCount = 100;
  window.windowServices().framesProcessed = 42;
}

// The window a third of the way through converting a generated clip; the job is
// stopped when the window goes.
bool SaveConversion(CVistorbDlg& window, const QDir& folder, const QString& name) {
  SampleClipOptions options;
  options.width = 960;
  options.height = 720;
  options.frameCount = 900;
  const QString clip = QDir::current().absoluteFilePath(QStringLiteral("camera-clip.mp4"));
  const std::string error = WriteSampleClip(QFile::encodeName(clip).toStdString(), options);
  if (!error.empty()) {
    std::fprintf(stderr, "sample clip: %s\n", error.c_str());
    return false;
  }
  window.show();
  window.OpenFile(clip);
  const auto third = [&window] {
    const auto& services = window.windowServices();
    const int expected = services.expectedFrameCount.load();
    return expected > 1 && services.framesProcessed.load() * 3 >= expected;
  };
  if (!QTest::qWaitFor(third, CONVERSION_TIMEOUT_MS)) return false;
  QTest::qWait(250);  // two ticks of the progress timer
  return Grab(window, folder, name);
}

// The question before an existing output is replaced, answered No.
bool SaveReplaceQuestion(CVistorbDlg& window, const QDir& folder, const QString& name) {
  QFile existing(QStringLiteral("Vistorb.mp4"));
  if (!existing.open(QIODevice::WriteOnly)) return false;
  existing.close();
  bool saved = false;
  QTimer::singleShot(0, &window, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    saved = Grab(*box, folder, name);
    box->button(QMessageBox::No)->click();
  });
  window.show();
  window.OpenFile(QDir::current().absoluteFilePath(QStringLiteral("camera-clip.mp4")));
  window.hide();
  QFile::remove(QStringLiteral("Vistorb.mp4"));
  return saved;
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

  bool saved = true;
  {
    CVistorbDlg window(language);
    saved &= Save(window, folder, prefix + "main");
    FillFields(window);
    QTest::qWait(250);  // two ticks of the progress timer
    saved &= Save(window, folder, prefix + "main-filled");

    CAboutDlg about(&window);
    saved &= Save(about, folder, prefix + "about");
    Setting settings(&window);
    saved &= Save(settings, folder, prefix + "settings");
  }
  {
    CVistorbDlg window(language);
    saved &= SaveConversion(window, folder, prefix + "main-converting");
  }
  {
    CVistorbDlg window(language);
    saved &= SaveReplaceQuestion(window, folder, prefix + "replace-question");
  }
  return saved ? 0 : 1;
}
