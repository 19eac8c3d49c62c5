// SPDX-License-Identifier: GPL-3.0-or-later
// The main window on its own: its state after start-up, Open up to the start of a
// job (an output that is the input refused), a dropped file, the value fields'
// elided paths, the progress display, message boxes, the About box and Set.
#include <sys/stat.h>

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAccessible>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <functional>

#include "app/CAboutDlg.h"
#include "app/CVistorbDlg.h"
#include "app/ElidedLabel.h"
#include "tests/app/ModalDialogs.h"
#include "tests/app/WindowFixture.h"

using namespace vistorb;
using namespace vistorb::testing;

namespace {

// Returns once rows() reaches count, woken by the model's own signals as its rows
// arrive, or after a generous limit (so that a fault fails rather than hangs).
bool WaitForRows(const QAbstractItemModel& model, const std::function<int()>& rows, int count) {
  if (rows() >= count) return true;
  QEventLoop loop;
  const auto check = [&] {
    if (rows() >= count) loop.quit();
  };
  QObject::connect(&model, &QAbstractItemModel::rowsInserted, &loop, check);
  QObject::connect(&model, &QAbstractItemModel::layoutChanged, &loop, check);
  QObject::connect(&model, &QAbstractItemModel::modelReset, &loop, check);
  QTimer::singleShot(5000, &loop, &QEventLoop::quit);
  loop.exec();
  return rows() >= count;
}

// Drags data over the window and drops it there, as a file manager would; returns
// whether the window accepted the drag.
bool DragAndDrop(CVistorbDlg& window, const QMimeData& data) {
  const QPoint centre = window.rect().center();
  QDragEnterEvent enter(centre, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&window, &enter);
  if (!enter.isAccepted()) return false;
  QDropEvent drop(centre, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&window, &drop);
  return true;
}

}  // namespace

class MainWindowTest : public QObject {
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

  void startUpState() {
    CVistorbDlg& window = MakeWindow();
    QCOMPARE(window.windowTitle(), QStringLiteral("Vistorb"));
    QVERIFY(!window.windowIcon().isNull());
    for (int role = 0; role < static_cast<int>(FIELD_ROLE_COUNT); ++role) {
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
    QCOMPARE(window.findChild<QTimer*>("progressTimer")->interval(), 100);
    QVERIFY(window.findChild<QTimer*>("progressTimer")->isActive());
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
                         "(*.avi *.mpg *.mpeg *.wmv *.mp4);;All Files (*.*) (*)"});
    QCOMPARE(window.windowServices().framesProcessed.load(), 0);
    QCOMPARE(FieldText(window, FieldRole::InputName), QString());
    QVERIFY(!window.jobRunning());
    QVERIFY(OpenButton(window)->isEnabled());
    QTRY_COMPARE(ProgressBar(window)->value(), 0);
  }

  // Each entry of the system's open dialog lists what its name promises: the video
  // files whatever the case of their extension, and under "All Files (*.*)" every
  // file, one without an extension too.
  void openDialogFiltersListTheirFiles_data() {
    QTest::addColumn<int>("filterIndex");
    QTest::addColumn<QString>("shownName");
    QTest::addColumn<QStringList>("listed");
    QTest::newRow("video files") << 0 << "Video Files (*.avi;*.mpg;*.mpeg;*.wmv;*.mp4)"
                                 << QStringList{"clip.mp4", "CLIP.WMV"};
    QTest::newRow("all files") << 1 << "All Files (*.*)"
                               << QStringList{"clip", "clip.mp4", "CLIP.WMV", "notes.txt"};
  }
  void openDialogFiltersListTheirFiles() {
    QFETCH(int, filterIndex);
    QFETCH(QString, shownName);
    QFETCH(QStringList, listed);
    for (const char* name : {"clip", "clip.mp4", "CLIP.WMV", "notes.txt"}) {
      WindowFixture::WriteJunk(QLatin1String(name));
    }
    CVistorbDlg window;  // the system's file dialogs
    window.show();
    QString shown;
    QStringList files;
    WhenModalOpens(
        [&](QWidget* modal) {
          auto* dialog = qobject_cast<QFileDialog*>(modal);
          QVERIFY(dialog);
          dialog->setDirectory(QDir::current());
          dialog->selectNameFilter(dialog->nameFilters().value(filterIndex));
          shown = dialog->findChild<QComboBox*>("fileTypeCombo")->currentText();
          auto* view = dialog->findChild<QListView*>("listView");
          const auto rows = [view] { return view->model()->rowCount(view->rootIndex()); };
          // The folder is read in the background and arrives in one batch.
          static_cast<void>(WaitForRows(*view->model(), rows, static_cast<int>(listed.size())));
          for (int row = 0; row < rows(); ++row) {
            files << view->model()->index(row, 0, view->rootIndex()).data().toString();
          }
          dialog->reject();
        },
        &window);
    OpenButton(window)->click();
    QCOMPARE(shown, shownName);
    files.sort(Qt::CaseInsensitive);
    QCOMPARE(files, listed);
    QVERIFY(!window.jobRunning());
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
    QSignalSpy ticks(window.findChild<QTimer*>("progressTimer"), &QTimer::timeout);
    QVERIFY(ticks.wait());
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

  // A FIFO (whose open would wait for a writer), a device or a folder is refused
  // before anything opens it: a box says so, and no job starts.
  void inputThatIsNoRegularFileStartsNoJob_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("fifo") << QStringLiteral("fifo");
    QTest::newRow("device") << QStringLiteral("device");
    QTest::newRow("folder") << QStringLiteral("folder");
  }
  void inputThatIsNoRegularFileStartsNoJob() {
    QFETCH(QString, kind);
    const QString path = QDir::current().absoluteFilePath(kind + QStringLiteral(".mp4"));
    const QByteArray name = QFile::encodeName(path);
    if (kind == "fifo") QCOMPARE(mkfifo(name.constData(), 0600), 0);
    if (kind == "device") QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
    if (kind == "folder") QVERIFY(QDir::current().mkdir(kind + QStringLiteral(".mp4")));
    CVistorbDlg& window = MakeWindow();
    chooser_.answer = path;
    OpenButton(window)->click();

    QCOMPARE(FieldText(window, FieldRole::InputPath), path);
    QCOMPARE(messages_, QStringList{path + QStringLiteral(": not a regular file")});
    QVERIFY(!window.jobRunning());
    QVERIFY(OpenButton(window)->isEnabled());
    if (kind == "folder") {
      QVERIFY(QDir::current().rmdir(kind + QStringLiteral(".mp4")));
    } else {
      QVERIFY(QFile::remove(path));
    }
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

  // The value fields and the message boxes show their texts as written, also those
  // that look like markup: a file may well be named "a<b>c</b>.mp4".
  void textsShowAsWritten_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("tag pair") << "a<b>c</b>.mp4";
    QTest::newRow("folder like a tag") << "/home/me/<u>/clip.mp4";
    QTest::newRow("entity") << "Tom&lt;3.mp4";
  }
  void textsShowAsWritten() {
    QFETCH(QString, text);
    CVistorbDlg& window = MakeWindow(Language::English, /*answerBoxes=*/false);
    // What a reader of the screen gets: the text as the widget renders it.
    const auto shown = [](QWidget* widget) {
      QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
      return accessible ? accessible->text(QAccessible::Name) : QStringLiteral("<none>");
    };
    const char* const fieldNames[] = {
        "IDC_INPUT_NAME",   "IDC_INPUT_PATH",  "IDC_INPUT_SIZE",   "IDC_INPUT_WIDTH",
        "IDC_INPUT_HEIGHT", "IDC_OUTPUT_PATH", "IDC_OUTPUT_WIDTH", "IDC_OUTPUT_HEIGHT",
    };
    for (int role = 0; role < static_cast<int>(FIELD_ROLE_COUNT); ++role) {
      window.windowServices().SetFieldText(static_cast<FieldRole>(role),
                                           QFile::encodeName(text).toStdString());
      QCOMPARE(shown(window.findChild<QLabel*>(fieldNames[role])), text);
    }

    QString boxText;
    WhenModalOpens([&](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      QVERIFY(box);
      boxText = shown(box->findChild<QLabel*>("qt_msgbox_label"));
      box->button(QMessageBox::Ok)->click();
    });
    window.windowServices().ShowMessageBox(text.toStdString());
    QCOMPARE(boxText, text);
  }

  void aboutBoxFromTheContextMenu() {
    CVistorbDlg& window = MakeWindow();
    auto* about = window.findChild<QAction*>("aboutAction");
    QVERIFY(about);
    QCOMPARE(about->text(), QStringLiteral("&About Vistorb..."));

    QStringList menuEntries;
    WhenPopupOpens([&](QWidget* popup) {
      for (QAction* action : popup->actions()) menuEntries << action->text();
      popup->close();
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

  void setTakesOverTheDialogsValuesOnOk_data() {
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<QString>("browsedPath");
    QTest::addColumn<float>("projectionMode");
    QTest::addColumn<bool>("compressWidth");
    QTest::addColumn<QString>("outputPath");
    const QString browsed = QDir::current().absoluteFilePath("elsewhere/out.mp4");
    QTest::newRow("OK") << true << QString() << PANORAMA_MODE_VALUE << true << "Vistorb.mp4";
    QTest::newRow("OK after browsing") << true << browsed << PANORAMA_MODE_VALUE << true << browsed;
    QTest::newRow("Cancel") << false << browsed << 0.0f << false << "Vistorb.mp4";
  }
  void setTakesOverTheDialogsValuesOnOk() {
    QFETCH(bool, confirm);
    QFETCH(QString, browsedPath);
    QFETCH(float, projectionMode);
    QFETCH(bool, compressWidth);
    QFETCH(QString, outputPath);
    CVistorbDlg& window = MakeWindow();
    chooser_.answer = browsedPath;
    WhenModalOpens(
        [&](QWidget* settings) {
          for (const char* name : {"IDC_PANORAMA", "IDC_COMPRESS_YES"}) {
            settings->findChild<QAbstractButton*>(name)->click();
          }
          if (!browsedPath.isEmpty()) settings->findChild<QPushButton*>("IDC_BROWSE")->click();
          settings->findChild<QPushButton*>(confirm ? "IDOK" : "IDCANCEL")->click();
        },
        &window);
    window.findChild<QPushButton*>("setButton")->click();

    const ConversionSettings settings = window.settings().Get();
    QCOMPARE(settings.projectionMode, projectionMode);
    QCOMPARE(settings.compressWidth, compressWidth);
    QCOMPARE(QFile::decodeName(settings.outputPath.c_str()), outputPath);
  }

  // The output named in Set is the input itself (the same file, also through a
  // link): Open refuses it before a job starts.
  void anOutputThatIsTheInputIsRefused_data() {
    QTest::addColumn<bool>("throughLink");
    QTest::newRow("same path") << false;
    QTest::newRow("through a link") << true;
  }
  void anOutputThatIsTheInputIsRefused() {
    QFETCH(bool, throughLink);
    const QString input = WindowFixture::WriteJunk("clip.mp4");
    QString output = input;
    if (throughLink) {
      output = QDir::current().absoluteFilePath("link.mp4");
      QVERIFY(QFile::link(input, output));
    }
    CVistorbDlg& window = MakeWindow();
    chooser_.answer = output;
    WhenModalOpens(
        [](QWidget* settings) {
          settings->findChild<QPushButton*>("IDC_BROWSE")->click();
          settings->findChild<QPushButton*>("IDOK")->click();
        },
        &window);
    window.findChild<QPushButton*>("setButton")->click();
    QCOMPARE(QFile::decodeName(window.settings().Get().outputPath.c_str()), output);

    chooser_.answer = input;
    OpenButton(window)->click();
    QCOMPARE(messages_, QStringList{output + ": cannot be written: it is the input video"});
    QVERIFY(!window.jobRunning());
    QVERIFY(OpenButton(window)->isEnabled());
    QCOMPARE(QFile(input).size(), qint64(16));  // "this is no video"
  }

  // What the window does with things dropped on it: one video file is opened as
  // with Open; anything else, or anything while Open is off, is ignored.
  void dropsOpenOnlyAVideoFile_data() {
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("opened");
    QTest::newRow("a video file") << QStringList{"clip.mp4"} << QString() << true;
    QTest::newRow("a video with another extension") << QStringList{"clip.mkv"} << QString() << true;
    QTest::newRow("a text file") << QStringList{"notes.txt"} << QString() << false;
    QTest::newRow("a folder") << QStringList{"folder.mp4/"} << QString() << false;
    QTest::newRow("two videos") << QStringList{"a.mp4", "b.mp4"} << QString() << false;
    QTest::newRow("a web address") << QStringList() << "https://example.org/clip.mp4" << false;
    QTest::newRow("plain text") << QStringList() << QString() << false;
  }
  void dropsOpenOnlyAVideoFile() {
    QFETCH(QStringList, files);
    QFETCH(QString, url);
    QFETCH(bool, opened);
    QList<QUrl> urls;
    for (const QString& file : files) {
      if (file.endsWith('/')) {
        QVERIFY(QDir::current().mkpath(file));
      } else {
        WindowFixture::WriteJunk(file);
      }
      urls << QUrl::fromLocalFile(QDir::current().absoluteFilePath(file));
    }
    if (!url.isEmpty()) urls << QUrl(url);
    QMimeData data;
    if (urls.isEmpty()) {
      data.setText(QStringLiteral("clip.mp4"));
    } else {
      data.setUrls(urls);
    }

    CVistorbDlg& window = MakeWindow();
    QSignalSpy ended(&window, &CVistorbDlg::jobEnded);
    QCOMPARE(DragAndDrop(window, data), opened);
    QCOMPARE(window.jobRunning(), opened);
    QCOMPARE(FieldText(window, FieldRole::InputName), opened ? files.front() : QString());
    QCOMPARE(chooser_.openFilters, QStringList());
    if (opened) {
      // Open is off while the job runs: a second drop is ignored.
      QVERIFY(!DragAndDrop(window, data));
      QVERIFY(ended.wait(60'000));
      QCOMPARE(messages_, QStringList{"save fail !"});  // the junk is no video
    }
    for (const QString& file : files) {
      if (file.endsWith('/')) QVERIFY(QDir::current().rmdir(file));
    }
  }

  // A path longer than its field is shown elided in the middle, with the whole path
  // as tooltip; the field's text stays the whole path.
  void longPathsAreElidedInTheMiddle_data() {
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("elided");
    const QString longPath =
        "/home/user/Videos/" + QString("a very long folder name ").repeated(8) + "/clip.mp4";
    QTest::newRow("long input path") << int(FieldRole::InputPath) << longPath << true;
    QTest::newRow("long output path") << int(FieldRole::OutputPath) << longPath << true;
    QTest::newRow("short path") << int(FieldRole::InputPath) << "/home/user/clip.mp4" << false;
  }
  void longPathsAreElidedInTheMiddle() {
    QFETCH(int, role);
    QFETCH(QString, path);
    QFETCH(bool, elided);
    CVistorbDlg& window = MakeWindow();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const int widthBefore = window.width();
    window.windowServices().SetFieldText(static_cast<FieldRole>(role),
                                         QFile::encodeName(path).toStdString());
    const char* const names[] = {
        "IDC_INPUT_NAME",   "IDC_INPUT_PATH",  "IDC_INPUT_SIZE",   "IDC_INPUT_WIDTH",
        "IDC_INPUT_HEIGHT", "IDC_OUTPUT_PATH", "IDC_OUTPUT_WIDTH", "IDC_OUTPUT_HEIGHT",
    };
    auto* field = window.findChild<ElidedLabel*>(names[role]);
    QVERIFY(field);
    QCOMPARE(field->text(), path);
    QCOMPARE(window.width(), widthBefore);
    const QString shown = field->shownText();
    if (elided) {
      QVERIFY2(shown.contains(QChar(0x2026)), qPrintable(shown));
      QVERIFY(shown.startsWith(QStringLiteral("/home/user/")));
      QVERIFY(shown.endsWith(QStringLiteral("/clip.mp4")));
      QVERIFY(field->fontMetrics().horizontalAdvance(shown) <= field->contentsRect().width());
      QCOMPARE(field->toolTip(), path);
    } else {
      QCOMPARE(shown, path);
      QCOMPARE(field->toolTip(), QString());
    }
    // Wide enough again, the whole path shows.
    window.resize(field->fontMetrics().horizontalAdvance(path) + 400, window.height());
    QTRY_COMPARE(field->shownText(), path);
    QCOMPARE(field->toolTip(), QString());
  }
};

QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
