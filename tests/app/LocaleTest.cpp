// SPDX-License-Identifier: GPL-3.0-or-later
// The window under a French, German or Spanish user's numbers: QApplication takes the
// locale from the environment (setlocale(LC_ALL, "")), so the job's thread formats
// with a decimal comma; an HLG clip, whose tone mapping hands numbers to the filter
// library, converts to the same pictures as under C, and the texts that are ours keep
// their decimal point.
#include <QApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <clocale>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/CVistorbDlg.h"
#include "app/SizeText.h"
#include "plan/EncoderMemoryPlan.h"
#include "tests/app/WindowFixture.h"
#include "tests/support/ColourClip.h"
#include "tests/support/CommaDecimalLocale.h"
#include "tests/support/DecodeVideo.h"

using namespace vistorb;
using namespace vistorb::testing;

namespace {

constexpr int JOB_TIMEOUT_MS = 300'000;

const ColourEncoding kHlg = {"Hlg",
                             "libx265",
                             AV_PIX_FMT_YUV420P10LE,
                             AVCOL_SPC_BT2020_NCL,
                             AVCOL_RANGE_MPEG,
                             AVCOL_PRI_BT2020,
                             AVCOL_TRC_ARIB_STD_B67,
                             true};

// The process's locale as QApplication sets it, with LC_NUMERIC from numeric.
void SetNumbersLikeQApplication(const char* numeric) {
  setenv("LC_NUMERIC", numeric, 1);
  std::setlocale(LC_ALL, "");
}

}  // namespace

class LocaleTest : public QObject {
  Q_OBJECT

 private:
  WindowFixture fixture_;

  // The clip converted through the window; the output's name, its pictures.
  std::vector<cv::Mat> ConvertInWindow(const QString& clip, const QString& output) {
    CVistorbDlg& window = fixture_.MakeWindow();
    QSignalSpy ended(&window, &CVistorbDlg::jobEnded);
    fixture_.chooser.answer = clip;
    OpenButton(window)->click();
    if (!ended.wait(JOB_TIMEOUT_MS)) return {};
    fixture_.window.reset();
    if (!QFile::rename("Vistorb.mp4", output)) return {};
    return DecodeVideoAsBgr(QFile::encodeName(output).toStdString());
  }

 private slots:
  void initTestCase() { QVERIFY(fixture_.EnterWorkingFolder()); }
  void cleanup() {
    SetNumbersLikeQApplication("C");
    fixture_.Reset();
  }

  void hlgConvertsAsUnderCWithADecimalComma() {
    if (!MakeCommaDecimalLocaleAvailable("locales")) {
      QFAIL("no decimal-comma locale: localedef could not build de_DE (package locales)");
    }
    const QString clip = QDir::current().absoluteFilePath("hlg.mkv");
    const std::string made =
        WriteColourClip(QFile::encodeName(clip).toStdString(), kHlg, 640, 480, 3, {.ringPeak = 4});
    if (made.starts_with("no encoder")) QSKIP("no HEVC encoder");
    QCOMPARE(QString::fromStdString(made), QString());

    SetNumbersLikeQApplication("C");
    const std::vector<cv::Mat> underC = ConvertInWindow(clip, "c.mp4");
    QCOMPARE(fixture_.messages, QStringList{"completed!"});
    fixture_.messages.clear();

    SetNumbersLikeQApplication(kCommaDecimalLocale);
    QCOMPARE(std::string(std::localeconv()->decimal_point), std::string(","));
    const std::vector<cv::Mat> underComma = ConvertInWindow(clip, "comma.mp4");
    QCOMPARE(fixture_.messages, QStringList{"completed!"});

    QCOMPARE(underComma.size(), underC.size());
    QVERIFY(!underC.empty());
    for (std::size_t index = 0; index < underC.size(); ++index) {
      QCOMPARE(cv::norm(underComma[index], underC[index], cv::NORM_INF), 0.0);
    }
  }

  // The input's size field and the memory plan's figures in the window's log.
  void numbersInOurTextsKeepTheirPointWithADecimalComma() {
    if (!MakeCommaDecimalLocaleAvailable("locales")) {
      QFAIL("no decimal-comma locale: localedef could not build de_DE (package locales)");
    }
    SetNumbersLikeQApplication(kCommaDecimalLocale);
    QCOMPARE(std::string(std::localeconv()->decimal_point), std::string(","));
    QCOMPARE(QString::fromStdString(SizeText(1'572'864)), QStringLiteral("1.50 M"));
    QCOMPARE(QString::fromStdString(GigabytesText(2'400'000'000)), QStringLiteral("2.4 GB"));
  }
};

QTEST_MAIN(LocaleTest)
#include "LocaleTest.moc"
