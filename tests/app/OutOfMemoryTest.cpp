// SPDX-License-Identifier: GPL-3.0-or-later
// Memory running out in a window job ends the conversion, never the program: a
// window started under an address-space limit converts a 4096 x 4096 clip, shows
// "save fail !", gives the Open button back and leaves nothing behind. The window
// runs in a child process of this test (the limit must hold from its start), the
// same program started again with --window-job.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/CVistorbDlg.h"
#include "tests/app/FakeFileChooser.h"
#include "tests/app/WindowFixture.h"

using namespace vistorb;
using namespace vistorb::testing;

namespace {

constexpr const char* kChildOption = "--window-job";
constexpr rlim_t kMebibyte = 1024 * 1024;

// The child: one job through the window, whose message boxes and final Open
// button state are written to standard output, one per line.
int RunWindowJob(int argc, char** argv, const char* clip) {
  QApplication application(argc, argv);
  FakeFileChooser chooser;
  chooser.answer = QFile::decodeName(clip);
  CVistorbDlg window(Language::English, &chooser);
  QStringList messages;
  window.windowServices().SetMessageBoxHook([&](const QString& text) { messages << text; });
  QObject::connect(&window, &CVistorbDlg::jobEnded, &application, &QApplication::quit);
  // Not shown: Qt's raster painting hands large fills to a thread pool of its own, and
  // a pool thread that cannot start once the address space is used up leaves the
  // painting waiting for it for ever. The job, its boxes and the Open button are the
  // window's all the same.
  QTimer::singleShot(0, &window, [&] { OpenButton(window)->click(); });
  application.exec();
  for (const QString& message : messages) std::printf("box: %s\n", qPrintable(message));
  std::printf("open enabled: %s\n", OpenButton(window)->isEnabled() ? "yes" : "no");
  return 0;
}

struct ChildResult {
  bool exited = false;  // false: a signal ended it
  int status = -1;
  QString output;
};

// This program again, as the child, under the limit from its first instruction.
ChildResult RunChildUnder(rlim_t limitBytes, const QString& clip) {
  const std::string program = QCoreApplication::applicationFilePath().toStdString();
  const std::string clipPath = QFile::encodeName(clip).toStdString();
  // Beside the working folder, which the job must leave as it found it; named after
  // it, so that runs at once each have their own.
  const std::string outputFile =
      QDir::current()
          .absoluteFilePath("../" + QDir::current().dirName() + ".child-output")
          .toStdString();
  char* const arguments[] = {const_cast<char*>(program.c_str()), const_cast<char*>(kChildOption),
                             const_cast<char*>(clipPath.c_str()), nullptr};
  const pid_t child = fork();
  if (child == 0) {
    // Async-signal-safe calls only, until exec.
    const int output = open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const rlimit limit{limitBytes, limitBytes};
    if (output < 0 || dup2(output, 1) < 0 || setrlimit(RLIMIT_AS, &limit) != 0) _exit(127);
    execve(program.c_str(), arguments, environ);
    _exit(127);
  }
  ChildResult result;
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) return result;
  result.exited = WIFEXITED(status);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status);
  QFile output(QFile::decodeName(outputFile.c_str()));
  if (output.open(QIODevice::ReadOnly)) result.output = QString::fromUtf8(output.readAll());
  QFile::remove(output.fileName());
  return result;
}

}  // namespace

class OutOfMemoryTest : public QObject {
  Q_OBJECT

 private:
  WindowFixture fixture_;

 private slots:
  void initTestCase() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    QSKIP("a sanitizer's shadow memory cannot start under an address-space limit");
#endif
    QVERIFY(fixture_.EnterWorkingFolder());
  }

  void windowJobEndsInSaveFail_data() {
    QTest::addColumn<int>("limitMebibytes");
    QTest::newRow("600 MiB") << 600;
    QTest::newRow("ulimit -v 1000000") << 976;
    QTest::newRow("1500 MiB") << 1500;
  }

  void windowJobEndsInSaveFail() {
    QFETCH(int, limitMebibytes);
    SampleClipOptions big;
    big.width = 4096;
    big.height = 4096;
    big.frameCount = 2;
    const QString clip = WindowFixture::WriteClip("big.mp4", big);

    const ChildResult child = RunChildUnder(static_cast<rlim_t>(limitMebibytes) * kMebibyte, clip);

    QVERIFY2(child.exited, qPrintable(QString("ended by signal %1").arg(child.status)));
    QCOMPARE(child.status, 0);
    QVERIFY2(child.output.endsWith("box: save fail !\nopen enabled: yes\n"),
             qPrintable(child.output));
    QVERIFY(!QFile::exists("Vistorb.mp4"));
    // Hidden files too: the intermediate file and the module's unfinished output.
    QStringList left = QDir::current().entryList(QDir::Files | QDir::Hidden);
    left.removeAll("big.mp4");
    QCOMPARE(left, QStringList());
  }
};

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], kChildOption) == 0) return RunWindowJob(1, argv, argv[2]);
  QApplication application(argc, argv);
  OutOfMemoryTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "OutOfMemoryTest.moc"
