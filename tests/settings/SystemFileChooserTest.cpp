// SPDX-License-Identifier: GPL-3.0-or-later
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

#include "settings/FileChooser.h"

namespace vistorb {

// Drives the real file dialogs: each case answers the dialog from inside its own
// event loop, once the dialog is up.
class SystemFileChooserTest : public QObject {
  Q_OBJECT

 private slots:
  void saveDialogStartsAtTheProposedFileWithOneFilter();
  void saveDialogAsksBeforeOverwriting();
  void openDialogOffersItsFilters();

 private:
  // Runs answer with the file dialog that the next modal call opens; answer
  // ends the dialog.
  static void WhenDialogOpens(std::function<void(QFileDialog&)> answer) {
    QTimer::singleShot(0, [answer = std::move(answer)] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      QVERIFY(dialog != nullptr);
      answer(*dialog);
      if (dialog->isVisible()) dialog->reject();  // a failed check must not leave it waiting
    });
  }
  static QString ShownFilter(QFileDialog& dialog) {
    auto* filters = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    return filters != nullptr ? filters->currentText() : QString();
  }
};

const QString kSaveFilter = QStringLiteral("文件 (*.mp4; *.MP4; *.MOV) (*.mp4 *.MP4 *.MOV)");

void SystemFileChooserTest::saveDialogStartsAtTheProposedFileWithOneFilter() {
  QTemporaryDir folder;
  const QString proposed = folder.filePath(QStringLiteral("Vistorb.mp4"));
  const QString typed = folder.filePath(QStringLiteral("typed without extension"));
  WhenDialogOpens([&](QFileDialog& dialog) {
    QCOMPARE(dialog.acceptMode(), QFileDialog::AcceptSave);
    QCOMPARE(dialog.selectedFiles(), QStringList{proposed});
    QCOMPARE(dialog.nameFilters(), QStringList{kSaveFilter});
    QCOMPARE(ShownFilter(dialog), QStringLiteral("文件 (*.mp4; *.MP4; *.MOV)"));
    QVERIFY(!dialog.testOption(QFileDialog::DontConfirmOverwrite));
    QVERIFY(dialog.defaultSuffix().isEmpty());
    dialog.selectFile(typed);
    static_cast<QDialog&>(dialog).accept();  // the dialog's OK
  });

  SystemFileChooser chooser;
  QCOMPARE(chooser.ChooseSaveFile(nullptr, proposed, kSaveFilter), typed);
}

void SystemFileChooserTest::saveDialogAsksBeforeOverwriting() {
  QTemporaryDir folder;
  const QString existing = folder.filePath(QStringLiteral("Vistorb.mp4"));
  {
    QFile file(existing);
    QVERIFY(file.open(QIODevice::WriteOnly));
  }
  bool asked = false;
  WhenDialogOpens([&](QFileDialog& dialog) {
    QTimer::singleShot(0, [&] {
      auto* question = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      QVERIFY(question != nullptr);
      asked = true;
      question->button(QMessageBox::No)->click();
    });
    static_cast<QDialog&>(dialog)
        .accept();  // the OK of the dialog  // declined: the dialog stays open
    QVERIFY(dialog.isVisible());
    dialog.reject();
  });

  SystemFileChooser chooser;
  QCOMPARE(chooser.ChooseSaveFile(nullptr, existing, kSaveFilter), QString());
  QVERIFY(asked);
}

void SystemFileChooserTest::openDialogOffersItsFilters() {
  const QString filters =
      QStringLiteral("Video Files (*.avi;*.mp4) (*.avi *.mp4);;All Files (*.*) (*)");
  WhenDialogOpens([&](QFileDialog& dialog) {
    QCOMPARE(dialog.acceptMode(), QFileDialog::AcceptOpen);
    QCOMPARE(dialog.fileMode(), QFileDialog::ExistingFile);
    QCOMPARE(dialog.nameFilters().size(), 2);
    QCOMPARE(ShownFilter(dialog), QStringLiteral("Video Files (*.avi;*.mp4)"));
    dialog.reject();
  });

  SystemFileChooser chooser;
  QCOMPARE(chooser.ChooseOpenFile(nullptr, filters), QString());
}

}  // namespace vistorb

QTEST_MAIN(vistorb::SystemFileChooserTest)
#include "SystemFileChooserTest.moc"
