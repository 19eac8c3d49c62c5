// The main window: its state after start-up, Open with its file choice, the
// progress display, the About box, Set, and a whole job through the real pipeline.
#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "app/CAboutDlg.h"
#include "app/CVistorbDlg.h"
#include "app/SizeText.h"
#include "tests/app/FakeFileChooser.h"
#include "tests/app/ModalDialogs.h"
#include "tools/SampleClip.h"

using namespace vistorb;
using vistorb::testing::FakeFileChooser;
using vistorb::testing::WhenModalOpens;

namespace {

constexpr int JOB_TIMEOUT_MS = 300'000;

const char* const FIELD_NAMES[] = {
    "IDC_INPUT_NAME", "IDC_INPUT_PATH",  "IDC_INPUT_SIZE",   "IDC_INPUT_WIDTH",
    "IDC_INPUT_HEIGHT", "IDC_OUTPUT_PATH", "IDC_OUTPUT_WIDTH", "IDC_OUTPUT_HEIGHT",
};

QString FieldText(const CVistorbDlg& window, FieldRole role) {
  auto* field = window.findChild<QLabel*>(FIELD_NAMES[static_cast<int>(role)]);
  return field ? field->text() : QStringLiteral("<no field>");
}

QPushButton* OpenButton(const CVistorbDlg& window) {
  return window.findChild<QPushButton*>("openButton");
}

QProgressBar* ProgressBar(const CVistorbDlg& window) {
  return window.findChild<QProgressBar*>("IDC_PROGRESS");
}

// The files in the working folder, but the fixtures a test made itself.
QStringList LeftoverFiles(const QStringList& fixtures) {
  QStringList files = QDir::current().entryList(QDir::Files);
  for (const QString& fixture : fixtures) files.removeAll(fixture);
  files.removeAll(QStringLiteral("config.ini"));
  return files;
}

}  // namespace

Q_DECLARE_METATYPE(vistorb::Language)

class MainWindowTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir workingFolder_;
  FakeFileChooser chooser_;
  std::unique_ptr<CVistorbDlg> window_;
  QStringList messages_;

  CVistorbDlg& MakeWindow(Language language = Language::English, bool answerBoxes = true) {
    window_ = std::make_unique<CVistorbDlg>(language, &chooser_);
    if (answerBoxes) {
      window_->windowServices().SetMessageBoxHook(
          [this](const QString& text) { messages_ << text; });
    }
    window_->show();
    return *window_;
  }

  QString WriteClip(const QString& name, SampleClipOptions options = {}) {
    const QString path = QDir::current().absoluteFilePath(name);
    const std::string error = WriteSampleClip(QFile::encodeName(path).toStdString(), options);
    if (!error.empty()) qWarning("sample clip: %s", error.c_str());
    return path;
  }

 private slots:
  void initTestCase() {
    QVERIFY(workingFolder_.isValid());
    QVERIFY(QDir::setCurrent(workingFolder_.path()));
  }

  void init() {
    chooser_ = FakeFileChooser{};
    messages_.clear();
  }

  void cleanup() {
    window_.reset();
    for (const QString& file : QDir::current().entryList(QDir::Files)) QFile::remove(file);
  }

  void startUpState() {
    CVistorbDlg& window = MakeWindow();
    QCOMPARE(window.windowTitle(), QStringLiteral("Vistorb"));
    QVERIFY(!window.windowIcon().isNull());
    for (int role = 0; role < 8; ++role) {
      QCOMPARE(FieldText(window, static_cast<FieldRole>(role)), QString());
    }
    QCOMPARE(ProgressBar(window)->minimum(), 0);
    QCOMPARE(ProgressBar(window)->maximum(), 100);
    QCOMPARE(ProgressBar(window)->value(), 0);
    QVERIFY(OpenButton(window)->isEnabled());
    QVERIFY(OpenButton(window)->isDefault());
    auto* setButton = window.findChild<QPushButton*>("setButton");
    QVERIFY(setButton->isEnabled());
    QCOMPARE(window.windowServices().expectedFrameCount.load(), 1);
    QCOMPARE(window.windowServices().framesProcessed.load(), 0);

    const ConversionSettings settings = window.settings().Get();
    QCOMPARE(settings.projectionMode, 0.0f);
    QCOMPARE(settings.compressWidth, false);
    QCOMPARE(settings.outputPath, std::string("Vistorb.mp4"));
    QVERIFY(!window.jobRunning());
  }

  void tabOrderIsOpenThenSet() {
    CVistorbDlg& window = MakeWindow();
    QList<QWidget*> tabStops;
    QWidget* widget = OpenButton(window);
    do {
      if (widget->focusPolicy() & Qt::TabFocus) tabStops << widget;
      widget = widget->nextInFocusChain();
    } while (widget != OpenButton(window));
    QCOMPARE(tabStops.size(), 2);
    QCOMPARE(tabStops[1], window.findChild<QPushButton*>("setButton"));
  }

  void enterActsAsOpen() {
    CVistorbDlg& window = MakeWindow();
    QTest::keyClick(&window, Qt::Key_Return);
    QCOMPARE(chooser_.openFilters.size(), 1);
  }

  void escapeCloses() {
    CVistorbDlg& window = MakeWindow();
    QTest::keyClick(&window, Qt::Key_Escape);
    QVERIFY(!window.isVisible());
    QCOMPARE(window.result(), int(QDialog::Rejected));
  }

  void cancellingTheFileChoiceChangesOnlyTheProgress() {
    CVistorbDlg& window = MakeWindow();
    // As after a finished job: the bar full, the counters at their last values.
    window.windowServices().expectedFrameCount = 10;
    window.windowServices().framesProcessed = 10;
    QTRY_COMPARE(ProgressBar(window)->value(), 100);

    chooser_.answer.clear();
    OpenButton(window)->click();

    QCOMPARE(chooser_.openFilters,
             QStringList{"Video Files (*.avi;*.mpg;*.mpeg;*.wmv;*.mp4) "
                         "(*.avi *.mpg *.mpeg *.wmv *.mp4);;All Files (*.*) (*.*)"});
    QCOMPARE(window.windowServices().framesProcessed.load(), 0);
    QCOMPARE(FieldText(window, FieldRole::InputName), QString());
    QVERIFY(!window.jobRunning());
    QVERIFY(OpenButton(window)->isEnabled());
    QTRY_COMPARE(ProgressBar(window)->value(), 0);
  }

  void progressFollowsTheCounters_data() {
    QTest::addColumn<int>("expectedFrameCount");
    QTest::addColumn<int>("framesProcessed");
    QTest::addColumn<int>("shown");
    QTest::newRow("a third") << 300 << 100 << 33;
    QTest::newRow("done") << 300 << 300 << 100;
    QTest::newRow("past the estimate shows full") << 10 << 15 << 100;
    QTest::newRow("estimate 1 keeps the bar") << 1 << 15 << 0;
    QTest::newRow("estimate 0 keeps the bar") << 0 << 15 << 0;
  }
  void progressFollowsTheCounters() {
    QFETCH(int, expectedFrameCount);
    QFETCH(int, framesProcessed);
    QFETCH(int, shown);
    CVistorbDlg& window = MakeWindow();
    window.windowServices().expectedFrameCount = expectedFrameCount;
    window.windowServices().framesProcessed = framesProcessed;
    QTest::qWait(250);  // at least two ticks of the 100 ms timer
    QCOMPARE(ProgressBar(window)->value(), shown);
  }

  void inputThatCannotBeReadStartsNoJob() {
    CVistorbDlg& window = MakeWindow();
    window.ShowFieldText(FieldRole::InputSize, "1.00 M");
    chooser_.answer = QDir::current().absoluteFilePath("vanished.mp4");
    OpenButton(window)->click();

    QCOMPARE(FieldText(window, FieldRole::InputName), QStringLiteral("vanished.mp4"));
    QCOMPARE(FieldText(window, FieldRole::InputPath), chooser_.answer);
    QCOMPARE(FieldText(window, FieldRole::InputSize), QStringLiteral("1.00 M"));
    QCOMPARE(messages_.size(), 1);
    QVERIFY2(messages_[0].startsWith("Cannot open " + chooser_.answer + " for reading: "),
             qPrintable(messages_[0]));
    QVERIFY(!window.jobRunning());
    QVERIFY(OpenButton(window)->isEnabled());
  }

  void messageBoxHasOneOkAndTheApplicationName() {
    CVistorbDlg& window = MakeWindow(Language::English, /*answerBoxes=*/false);
    QString caption, text;
    int buttons = 0;
    WhenModalOpens([&](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      QVERIFY(box);
      caption = box->windowTitle();
      text = box->text();
      buttons = static_cast<int>(box->buttons().size());
      box->button(QMessageBox::Ok)->click();
    });
    window.windowServices().ShowMessageBox("completed!");
    QCOMPARE(caption, QStringLiteral("Vistorb"));
    QCOMPARE(text, QStringLiteral("completed!"));
    QCOMPARE(buttons, 1);
  }

  void aboutBoxFromTheContextMenu() {
    CVistorbDlg& window = MakeWindow();
    auto* about = window.findChild<QAction*>("aboutAction");
    QVERIFY(about);
    QCOMPARE(about->text(), QStringLiteral("&About Vistorb..."));

    QStringList menuEntries;
    QTimer::singleShot(100, &window, [&] {
      if (QWidget* popup = QApplication::activePopupWidget()) {
        for (QAction* action : popup->actions()) menuEntries << action->text();
        popup->close();
      }
    });
    QContextMenuEvent rightClick(QContextMenuEvent::Mouse, QPoint(20, 20),
                                 window.mapToGlobal(QPoint(20, 20)));
    QApplication::sendEvent(&window, &rightClick);
    QCOMPARE(menuEntries, QStringList{"&About Vistorb..."});

    QString caption, versionLine;
    WhenModalOpens(
        [&](QWidget* modal) {
          caption = modal->windowTitle();
          versionLine = modal->findChild<QLabel*>("versionLine")->text();
          QTest::keyClick(modal, Qt::Key_Return);  // OK is the default button
        },
        &window);
    about->trigger();
    QCOMPARE(caption, QStringLiteral("About Vistorb"));
    QCOMPARE(versionLine, QStringLiteral("Vistorb, Version 1.0"));
  }

  // Everything below runs the real job: pipeline, engine and metadata module.

  void wholeOpenConvertsTheClip() {
    const QString clip = WriteClip("clip.mp4");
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
    QCOMPARE(LeftoverFiles({"clip.mp4", "Vistorb.mp4"}), QStringList());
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
    QFile junk("junk.mp4");
    QVERIFY(junk.open(QIODevice::WriteOnly));
    junk.write("this is no video");
    junk.close();

    CVistorbDlg& window = MakeWindow(language);
    QSignalSpy ended(&window, &CVistorbDlg::jobEnded);
    chooser_.answer = QDir::current().absoluteFilePath("junk.mp4");
    OpenButton(window)->click();
    QVERIFY(ended.wait(JOB_TIMEOUT_MS));
    QCOMPARE(messages_, messages);
    QVERIFY(OpenButton(window)->isEnabled());
    QCOMPARE(LeftoverFiles({"junk.mp4"}), QStringList());
  }

  void closingWhileAJobRunsStopsIt() {
    SampleClipOptions longClip;
    longClip.frameCount = 600;
    const QString clip = WriteClip("long.mp4", longClip);
    CVistorbDlg& window = MakeWindow();
    QSignalSpy ended(&window, &CVistorbDlg::jobEnded);
    QSignalSpy closed(&window, &QDialog::finished);
    chooser_.answer = clip;
    OpenButton(window)->click();
    QTRY_VERIFY_WITH_TIMEOUT(window.windowServices().framesProcessed.load() > 0, JOB_TIMEOUT_MS);

    window.close();
    QVERIFY(closed.wait(JOB_TIMEOUT_MS));
    QCOMPARE(ended.size(), 1);
    QVERIFY(!window.isVisible());
    QVERIFY(!window.jobRunning());
    QCOMPARE(messages_, QStringList());  // a stopped job tells nothing
    QCOMPARE(LeftoverFiles({"long.mp4"}), QStringList());
  }

  void closingDismissesTheJobsMessageBox() {
    QFile junk("junk.mp4");
    QVERIFY(junk.open(QIODevice::WriteOnly));
    junk.write("this is no video");
    junk.close();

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
    chooser_.answer = QDir::current().absoluteFilePath("junk.mp4");
    OpenButton(window)->click();
    QVERIFY(closed.wait(JOB_TIMEOUT_MS));
    QCOMPARE(shown, QStringLiteral("Your input path is illegal. Please enter a valid path!"));
    QVERIFY(!window.jobRunning());
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    QCOMPARE(LeftoverFiles({"junk.mp4"}), QStringList());
  }

  void destroyingTheWindowWhileAJobRunsWaitsForIt() {
    SampleClipOptions longClip;
    longClip.frameCount = 600;
    const QString clip = WriteClip("long.mp4", longClip);
    CVistorbDlg& window = MakeWindow(Language::English, /*answerBoxes=*/false);
    chooser_.answer = clip;
    OpenButton(window)->click();
    QTRY_VERIFY_WITH_TIMEOUT(window.windowServices().framesProcessed.load() > 0, JOB_TIMEOUT_MS);
    window_.reset();
    QCOMPARE(LeftoverFiles({"long.mp4"}), QStringList());
  }
};

QTEST_MAIN(MainWindowTest)
#include "app_main_window.moc"
