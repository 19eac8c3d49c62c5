// SPDX-License-Identifier: GPL-3.0-or-later
// Whole jobs through the window: the real pipeline, engine and metadata module
// behind Open and behind a file named on the command line, the question before an
// existing output is replaced, the outcome boxes, and closing or destroying the
// window while a job runs, shows a box or waits for the UI thread, and a stop
// signal that comes meanwhile.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>
#include <csignal>
#include <semaphore>
#include <thread>

#include "app/CVistorbApp.h"
#include "app/CVistorbDlg.h"
#include "app/SizeText.h"
#include "app/StopSignals.h"
#include "tests/app/ModalDialogs.h"
#include "tests/app/WindowFixture.h"

using namespace vistorb;
using namespace vistorb::testing;

Q_DECLARE_METATYPE(vistorb::Language)

namespace {

constexpr int JOB_TIMEOUT_MS = 300'000;

QStringList Sorted(QStringList texts) {
  texts.sort();
  return texts;
}

SampleClipOptions LongClip() {
  SampleClipOptions options;
  options.frameCount = 600;
  return options;
}

// Set and About as the window leaves them while it waits for its stopped job.
struct ClosingState {
  bool recorded = false;
  bool setEnabled = true;
  bool aboutEnabled = true;
};

void RecordClosingState(CVistorbDlg& window, ClosingState& state) {
  QObject::connect(&window, &CVistorbDlg::jobStopping, &window, [&window, &state] {
    state.recorded = true;
    state.setEnabled = window.findChild<QPushButton*>("setButton")->isEnabled();
    state.aboutEnabled = window.findChild<QAction*>("aboutAction")->isEnabled();
  });
}

QByteArray FileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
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
    // The output's folder as it is while the outcome box is open: the video in
    // place, its work folder (and the intermediate in it) gone.
    QStringList besideTheOutputDuringBox = {"<no box>"};
    window.windowServices().SetMessageBoxHook([&](const QString& text) {
      messages_ << text;
      openDisabledAtOutcome = !OpenButton(window)->isEnabled();
      besideTheOutputDuringBox = WindowFixture::LeftoverFiles({"clip.mp4"});
    });
    QSignalSpy ended(&window, &CVistorbDlg::jobEnded);
    chooser_.answer = clip;
    OpenButton(window)->click();
    QVERIFY(window.jobRunning());
    QVERIFY(!OpenButton(window)->isEnabled());
    QVERIFY(ended.wait(JOB_TIMEOUT_MS));

    QCOMPARE(messages_, QStringList{"completed!"});
    QCOMPARE(besideTheOutputDuringBox, QStringList{"Vistorb.mp4"});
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
    // A failed conversion's work folder is gone before its outcome box opens.
    QStringList leftoverDuringOutcome = {"<no box>"};
    window.windowServices().SetMessageBoxHook([&](const QString& text) {
      messages_ << text;
      if (text == QStringLiteral("save fail !")) {
        leftoverDuringOutcome = WindowFixture::LeftoverFiles({"junk.mp4"});
      }
    });
    QSignalSpy ended(&window, &CVistorbDlg::jobEnded);
    chooser_.answer = junk;
    OpenButton(window)->click();
    QVERIFY(ended.wait(JOB_TIMEOUT_MS));
    QCOMPARE(messages_, messages);
    QCOMPARE(leftoverDuringOutcome, QStringList());
    QVERIFY(OpenButton(window)->isEnabled());
    QCOMPARE(WindowFixture::LeftoverFiles({"junk.mp4"}), QStringList());
  }

  void closingWhileAJobRunsStopsIt() {
    const QString clip = WindowFixture::WriteClip("long.mp4", LongClip());
    CVistorbDlg& window = MakeWindow();
    QSignalSpy ended(&window, &CVistorbDlg::jobEnded);
    QSignalSpy closed(&window, &QDialog::finished);
    ClosingState closing;
    RecordClosingState(window, closing);
    chooser_.answer = clip;
    OpenButton(window)->click();
    QTRY_VERIFY_WITH_TIMEOUT(window.windowServices().framesProcessed.load() > 0, JOB_TIMEOUT_MS);

    // Stop, join, done: the window has closed when close() returns.
    window.close();
    QCOMPARE(closed.size(), 1);
    QCOMPARE(ended.size(), 1);
    QVERIFY(!window.isVisible());
    QVERIFY(!window.jobRunning());
    // While it waited, the window opened no dialog that would stay on the screen
    // after the window itself has gone.
    QVERIFY(closing.recorded);
    QVERIFY(!closing.setEnabled);
    QVERIFY(!closing.aboutEnabled);
    QCOMPARE(messages_, QStringList());  // a stopped job tells nothing
    QCOMPARE(WindowFixture::LeftoverFiles({"long.mp4"}), QStringList());
  }

  // SIGTERM, SIGHUP (the terminal it was started from closing), SIGINT: the window
  // closes as with its close box, also from under a dialog, and nothing of the job
  // stays behind.
  void aStopSignalClosesTheWindowAndStopsItsJob_data() {
    QTest::addColumn<int>("signal");
    QTest::addColumn<bool>("fromSettingsDialog");
    QTest::newRow("SIGTERM") << SIGTERM << false;
    QTest::newRow("SIGHUP with the settings dialog open") << SIGHUP << true;
    QTest::newRow("SIGINT") << SIGINT << false;
  }

  void aStopSignalClosesTheWindowAndStopsItsJob() {
    QFETCH(int, signal);
    QFETCH(bool, fromSettingsDialog);
    const QString clip = WindowFixture::WriteClip("long.mp4", LongClip());
    StopSignals stopSignals;
    CVistorbDlg& window = MakeWindow();
    CloseOnStopSignal(stopSignals, window);
    QSignalSpy closed(&window, &QDialog::finished);
    chooser_.answer = clip;
    OpenButton(window)->click();
    QTRY_VERIFY_WITH_TIMEOUT(window.windowServices().framesProcessed.load() > 0, JOB_TIMEOUT_MS);

    if (fromSettingsDialog) {
      WhenModalOpens([signal](QWidget*) { std::raise(signal); }, &window);
      window.findChild<QPushButton*>("setButton")->click();
    } else {
      std::raise(signal);
    }
    QVERIFY(closed.size() == 1 || closed.wait(JOB_TIMEOUT_MS));
    QCOMPARE(stopSignals.signal(), signal);
    QVERIFY(!window.jobRunning());
    QVERIFY(!QFile::exists("config.ini"));  // the settings dialog ended as Cancel
    QCOMPARE(messages_, QStringList());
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
    ClosingState closing;
    RecordClosingState(window, closing);
    chooser_.answer = clip;
    OpenButton(window)->click();
    QTRY_VERIFY_WITH_TIMEOUT(window.windowServices().framesProcessed.load() > 0, JOB_TIMEOUT_MS);
    fixture_.window.reset();
    QVERIFY(closing.recorded);
    QVERIFY(!closing.setEnabled);
    QVERIFY(!closing.aboutEnabled);
    QCOMPARE(WindowFixture::LeftoverFiles({"long.mp4"}), QStringList());
  }

  // The worker has posted a call to the UI thread (the German variant's box about an
  // input it cannot open) and waits for it, while the UI thread, which never gets
  // to that call, closes or destroys the window: the stop releases the worker, so
  // the join ends, the box never shows, and calls that come later return at once.
  void aWorkerWaitingForTheUiIsReleasedByTheStop_data() {
    QTest::addColumn<bool>("destroy");
    QTest::newRow("close") << false;
    QTest::newRow("destroy") << true;
  }
  void aWorkerWaitingForTheUiIsReleasedByTheStop() {
    QFETCH(bool, destroy);
    const QString junk = WindowFixture::WriteJunk("junk.mp4");
    CVistorbDlg& window = MakeWindow(Language::German);
    ClosingState closing;
    RecordClosingState(window, closing);
    std::counting_semaphore<> posted(0);
    window.windowServices().SetWaitHook([&posted] { posted.release(); });
    chooser_.answer = junk;
    OpenButton(window)->click();
    posted.acquire();

    if (destroy) {
      fixture_.window.reset();
    } else {
      window.close();
      QVERIFY(!window.jobRunning());
      // A call from a worker after the stop does not wait for this thread.
      std::thread late([&window] {
        window.windowServices().ShowMessageBox("late");
        window.windowServices().SetFieldText(FieldRole::OutputPath, "late.mp4");
      });
      late.join();
      QCoreApplication::sendPostedEvents();
      QCOMPARE(FieldText(window, FieldRole::OutputPath), QString());
    }
    QVERIFY(closing.recorded);
    QVERIFY(!closing.setEnabled);
    QVERIFY(!closing.aboutEnabled);
    QCOMPARE(messages_, QStringList());
    QCOMPARE(WindowFixture::LeftoverFiles({"junk.mp4"}), QStringList());
  }

  // An output that exists is replaced only when the user says Yes; No ends without a
  // conversion and without "save fail !", the file as it was.
  void anExistingOutputIsReplacedOnlyOnYes_data() {
    QTest::addColumn<bool>("replace");
    QTest::newRow("Yes") << true;
    QTest::newRow("No") << false;
  }
  void anExistingOutputIsReplacedOnlyOnYes() {
    QFETCH(bool, replace);
    const QString clip = WindowFixture::WriteClip("clip.mp4");
    const QString earlier = WindowFixture::WriteJunk("Vistorb.mp4");
    CVistorbDlg& window = MakeWindow();
    QSignalSpy ended(&window, &CVistorbDlg::jobEnded);
    QString question;
    QStringList buttons;
    WhenModalOpens(
        [&](QWidget* modal) {
          auto* box = qobject_cast<QMessageBox*>(modal);
          QVERIFY(box);
          question = box->text();
          for (QAbstractButton* button : box->buttons()) buttons << button->text().remove('&');
          box->button(replace ? QMessageBox::Yes : QMessageBox::No)->click();
        },
        &window);
    chooser_.answer = clip;
    OpenButton(window)->click();

    QCOMPARE(question, QStringLiteral("Vistorb.mp4 already exists.\nDo you want to replace it?"));
    QCOMPARE(Sorted(buttons), QStringList({"No", "Yes"}));
    if (replace) {
      QVERIFY(window.jobRunning());
      QVERIFY(ended.wait(JOB_TIMEOUT_MS));
      QCOMPARE(messages_, QStringList{"completed!"});
      QVERIFY(FileBytes(earlier) != QByteArray("this is no video"));
    } else {
      QVERIFY(!window.jobRunning());
      QVERIFY(OpenButton(window)->isEnabled());
      QCOMPARE(messages_, QStringList());
      QCOMPARE(FileBytes(earlier), QByteArray("this is no video"));
      // The chosen file is shown, as after any Open.
      QCOMPARE(FieldText(window, FieldRole::InputName), QStringLiteral("clip.mp4"));
    }
    QCOMPARE(WindowFixture::LeftoverFiles({"clip.mp4", "Vistorb.mp4"}), QStringList());
  }

  // vistorb FILE: the window shows and converts FILE as if it had been chosen with
  // Open; a relative FILE names a file in the working folder. The video goes beside
  // FILE, named as vistorb-convert -d names it, and the output field says so.
  void aFileOnTheCommandLineIsOpened() {
    QVERIFY(QDir::current().mkpath(QStringLiteral("videos")));
    const QString clip = WindowFixture::WriteClip("videos/clip.mp4");
    auto window = std::make_unique<CVistorbDlg>(Language::English, &chooser_);
    window->windowServices().SetMessageBoxHook([this](const QString& text) { messages_ << text; });
    QSignalSpy ended(window.get(), &CVistorbDlg::jobEnded);
    OpenWhenShown(*window, QStringLiteral("videos/clip.mp4"));
    window->show();
    QVERIFY(ended.wait(JOB_TIMEOUT_MS));
    QCOMPARE(chooser_.openFilters, QStringList());  // no file dialog
    QCOMPARE(FieldText(*window, FieldRole::InputPath), clip);
    QCOMPARE(messages_, QStringList{"completed!"});
    const QString beside = QFileInfo(clip).absolutePath() + QStringLiteral("/clip-360.mp4");
    QVERIFY(QFileInfo(beside).size() > 0);
    QCOMPARE(FieldText(*window, FieldRole::OutputPath), beside);
    QVERIFY(!QFileInfo::exists(QStringLiteral("Vistorb.mp4")));
    // The settings keep their own output for Open.
    QCOMPARE(window->settings().Get().outputPath, std::string("Vistorb.mp4"));
    window.reset();
    QVERIFY(QFile::remove(clip) && QFile::remove(beside) && QDir::current().rmdir("videos"));
    QCOMPARE(WindowFixture::LeftoverFiles({}), QStringList());
  }
};

QTEST_MAIN(WholeJobTest)
#include "WholeJobTest.moc"
