// Whole jobs through the window: the real pipeline, engine and metadata module
// behind Open, the outcome boxes, and closing or destroying the window while a job
// runs or waits in a message box.
#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>

#include "app/CVistorbDlg.h"
#include "app/SizeText.h"
#include "tests/app/ModalDialogs.h"
#include "tests/app/WindowFixture.h"

using namespace vistorb;
using namespace vistorb::testing;

Q_DECLARE_METATYPE(vistorb::Language)

namespace {

constexpr int JOB_TIMEOUT_MS = 300'000;

SampleClipOptions LongClip() {
  SampleClipOptions options;
  options.frameCount = 600;
  return options;
}

}  // namespace

class WholeJobTest : public QObject {
  Q_OBJECT

 private:
  WindowFixture fixture_;
  FakeFileChooser& chooser_ = fixture_.chooser;
  QStringList& messages_ = fixture_.messages;

  CVistorbDlg& MakeWindow(Language language = Language::English, bool answerBoxes = true) {
    return fixture_.MakeWindow(language, answerBoxes);
  }

 private slots:
  void initTestCase() { QVERIFY(fixture_.EnterWorkingFolder()); }
  void cleanup() { fixture_.Reset(); }

  void wholeOpenConvertsTheClip() {
    const QString clip = WindowFixture::WriteClip("clip.mp4");
    CVistorbDlg& window = MakeWindow();
    bool openDisabledAtOutcome = false;
    window.windowServices().SetMessageBoxHook([&](const QString& text) {
      messages_ << text;
      openDisabledAtOutcome = !OpenButton(window)->isEnabled();
    });
    QSignalSpy ended(&window, &CVistorbDlg::jobEnded);
    chooser_.answer = clip;
    OpenButton(window)->click();
    QVERIFY(window.jobRunning());
    QVERIFY(!OpenButton(window)->isEnabled());
    QVERIFY(ended.wait(JOB_TIMEOUT_MS));

    QCOMPARE(messages_, QStringList{"completed!"});
    // The pipeline gave Open back when its transcode ended; the window held it
    // back until the job thread had ended.
    QVERIFY(openDisabledAtOutcome);
    QVERIFY(OpenButton(window)->isEnabled());
    QCOMPARE(FieldText(window, FieldRole::InputName), QStringLiteral("clip.mp4"));
    QCOMPARE(FieldText(window, FieldRole::InputPath), clip);
    QCOMPARE(FieldText(window, FieldRole::InputSize),
             QString::fromStdString(SizeText(static_cast<std::uint64_t>(QFileInfo(clip).size()))));
    QCOMPARE(FieldText(window, FieldRole::InputWidth), QStringLiteral("320"));
    QCOMPARE(FieldText(window, FieldRole::InputHeight), QStringLiteral("240"));
    QCOMPARE(FieldText(window, FieldRole::OutputPath), QStringLiteral("Vistorb.mp4"));
    QVERIFY(FieldText(window, FieldRole::OutputWidth).toInt() > 0);
    QVERIFY(FieldText(window, FieldRole::OutputHeight).toInt() > 0);
    QTRY_COMPARE(ProgressBar(window)->value(), 100);
    QVERIFY(QFileInfo("Vistorb.mp4").size() > 0);
    QCOMPARE(WindowFixture::LeftoverFiles({"clip.mp4", "Vistorb.mp4"}), QStringList());
  }

  void inputThePipelineCannotOpen_data() {
    QTest::addColumn<Language>("language");
    QTest::addColumn<QStringList>("messages");
    const QString saveFail = QStringLiteral("save fail !");
    QTest::newRow("English") << Language::English << QStringList{saveFail};
    QTest::newRow("French") << Language::French << QStringList{saveFail};
    QTest::newRow("German") << Language::German
                            << QStringList{"Your input path is illegal. Please enter a valid path!",
                                           saveFail};
    QTest::newRow("Spanish") << Language::Spanish << QStringList{saveFail};
  }
  void inputThePipelineCannotOpen() {
    QFETCH(Language, language);
    QFETCH(QStringList, messages);
    const QString junk = WindowFixture::WriteJunk("junk.mp4");

    CVistorbDlg& window = MakeWindow(language);
    QSignalSpy ended(&window, &CVistorbDlg::jobEnded);
    chooser_.answer = junk;
    OpenButton(window)->click();
    QVERIFY(ended.wait(JOB_TIMEOUT_MS));
    QCOMPARE(messages_, messages);
    QVERIFY(OpenButton(window)->isEnabled());
    QCOMPARE(WindowFixture::LeftoverFiles({"junk.mp4"}), QStringList());
  }

  void closingWhileAJobRunsStopsIt() {
    const QString clip = WindowFixture::WriteClip("long.mp4", LongClip());
    CVistorbDlg& window = MakeWindow();
    QSignalSpy ended(&window, &CVistorbDlg::jobEnded);
    QSignalSpy closed(&window, &QDialog::finished);
    chooser_.answer = clip;
    OpenButton(window)->click();
    QTRY_VERIFY_WITH_TIMEOUT(window.windowServices().framesProcessed.load() > 0, JOB_TIMEOUT_MS);

    window.close();
    // While it waits for the job to stop, the window opens no dialog that would
    // stay on the screen after the window itself has gone.
    QVERIFY(window.isVisible());
    QVERIFY(!window.findChild<QPushButton*>("setButton")->isEnabled());
    QVERIFY(!window.findChild<QAction*>("aboutAction")->isEnabled());
    QVERIFY(closed.wait(JOB_TIMEOUT_MS));
    QCOMPARE(ended.size(), 1);
    QVERIFY(!window.isVisible());
    QVERIFY(!window.jobRunning());
    QCOMPARE(messages_, QStringList());  // a stopped job tells nothing
    QCOMPARE(WindowFixture::LeftoverFiles({"long.mp4"}), QStringList());
  }

  void closingDismissesTheJobsMessageBox() {
    const QString junk = WindowFixture::WriteJunk("junk.mp4");

    // Real boxes: the German variant shows one when the pipeline cannot open the input.
    CVistorbDlg& window = MakeWindow(Language::German, /*answerBoxes=*/false);
    QSignalSpy closed(&window, &QDialog::finished);
    QString shown;
    WhenModalOpens(
        [&](QWidget* modal) {
          if (auto* box = qobject_cast<QMessageBox*>(modal)) shown = box->text();
          // Closed from inside the box's own event loop, as a user's close would be.
          window.close();
        },
        &window);
    chooser_.answer = junk;
    OpenButton(window)->click();
    QVERIFY(closed.wait(JOB_TIMEOUT_MS));
    QCOMPARE(shown, QStringLiteral("Your input path is illegal. Please enter a valid path!"));
    QVERIFY(!window.jobRunning());
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    QCOMPARE(WindowFixture::LeftoverFiles({"junk.mp4"}), QStringList());
  }

  void destroyingTheWindowWhileAJobRunsWaitsForIt() {
    const QString clip = WindowFixture::WriteClip("long.mp4", LongClip());
    CVistorbDlg& window = MakeWindow(Language::English, /*answerBoxes=*/false);
    chooser_.answer = clip;
    OpenButton(window)->click();
    QTRY_VERIFY_WITH_TIMEOUT(window.windowServices().framesProcessed.load() > 0, JOB_TIMEOUT_MS);
    fixture_.window.reset();
    QCOMPARE(WindowFixture::LeftoverFiles({"long.mp4"}), QStringList());
  }
};

QTEST_MAIN(WholeJobTest)
#include "WholeJobTest.moc"
