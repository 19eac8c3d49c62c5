// SPDX-License-Identifier: GPL-3.0-or-later
// A main window for a test: fake file choices, message boxes answered and
// recorded, a fresh working folder, and lookups of its controls by role.
#pragma once

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

#include "app/CVistorbDlg.h"
#include "tests/app/FakeFileChooser.h"
#include "tools/SampleClip.h"

namespace vistorb::testing {

inline QString FieldText(const CVistorbDlg& window, FieldRole role) {
  static const char* const names[] = {
      "IDC_INPUT_NAME",   "IDC_INPUT_PATH",  "IDC_INPUT_SIZE",   "IDC_INPUT_WIDTH",
      "IDC_INPUT_HEIGHT", "IDC_OUTPUT_PATH", "IDC_OUTPUT_WIDTH", "IDC_OUTPUT_HEIGHT",
  };
  auto* field = window.findChild<QLabel*>(names[static_cast<int>(role)]);
  return field ? field->text() : QStringLiteral("<no field>");
}

inline QPushButton* OpenButton(const CVistorbDlg& window) {
  return window.findChild<QPushButton*>("openButton");
}

inline QProgressBar* ProgressBar(const CVistorbDlg& window) {
  return window.findChild<QProgressBar*>("IDC_PROGRESS");
}

class WindowFixture {
 public:
  FakeFileChooser chooser;
  QStringList messages;  // the texts of the message boxes answered so far
  std::unique_ptr<CVistorbDlg> window;

  // Call from initTestCase.
  bool EnterWorkingFolder() { return folder_.isValid() && QDir::setCurrent(folder_.path()); }

  // Call from cleanup: closes the window and empties the working folder.
  void Reset() {
    window.reset();
    chooser = FakeFileChooser{};
    messages.clear();
    for (const QString& file : QDir::current().entryList(QDir::Files)) QFile::remove(file);
  }

  // answerBoxes: record message boxes instead of showing them.
  CVistorbDlg& MakeWindow(Language language = Language::English, bool answerBoxes = true) {
    window = std::make_unique<CVistorbDlg>(language, &chooser);
    if (answerBoxes) {
      window->windowServices().SetMessageBoxHook([this](const QString& text) { messages << text; });
    }
    window->show();
    return *window;
  }

  // A generated camera clip in the working folder; returns its full path.
  static QString WriteClip(const QString& name, const SampleClipOptions& options = {}) {
    const QString path = QDir::current().absoluteFilePath(name);
    const std::string error = WriteSampleClip(QFile::encodeName(path).toStdString(), options);
    if (!error.empty()) qWarning("sample clip: %s", error.c_str());
    return path;
  }

  static QString WriteJunk(const QString& name) {
    QFile junk(name);
    if (junk.open(QIODevice::WriteOnly)) junk.write("this is no video");
    return QDir::current().absoluteFilePath(name);
  }

  // The files and folders in the working folder but the given ones and "config.ini".
  // Hidden ones too: a conversion's work folder is hidden beside the output.
  static QStringList LeftoverFiles(const QStringList& expected) {
    QStringList files =
        QDir::current().entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString& file : expected) files.removeAll(file);
    files.removeAll(QStringLiteral("config.ini"));
    return files;
  }

 private:
  QTemporaryDir folder_;
};

}  // namespace vistorb::testing
