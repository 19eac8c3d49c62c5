// SPDX-License-Identifier: GPL-3.0-or-later
// Set with a config.ini that is no file: the settings dialog opens with the
// defaults and the window stays up. Apart from the main window's other tests, so
// that a reader that throws fails this test alone.
#include <QAbstractButton>
#include <QDir>
#include <QPushButton>
#include <QTest>

#include "app/CVistorbDlg.h"
#include "tests/app/ModalDialogs.h"
#include "tests/app/WindowFixture.h"

using namespace vistorb;
using namespace vistorb::testing;

class ConfigFolderTest : public QObject {
  Q_OBJECT

 private:
  WindowFixture fixture_;

 private slots:
  void initTestCase() { QVERIFY(fixture_.EnterWorkingFolder()); }
  void cleanup() { fixture_.Reset(); }

  // A folder named config.ini, when Set opens the settings dialog: the dialog shows
  // the defaults and the window stays up.
  void setWithAFolderNamedConfigIni() {
    QVERIFY(QDir::current().mkdir("config.ini"));
    CVistorbDlg& window = fixture_.MakeWindow();
    bool cylinder = false, compressNo = false;
    WhenModalOpens(
        [&](QWidget* settings) {
          cylinder = settings->findChild<QAbstractButton*>("IDC_CYLINDER")->isChecked();
          compressNo = settings->findChild<QAbstractButton*>("IDC_COMPRESS_NO")->isChecked();
          settings->findChild<QPushButton*>("IDCANCEL")->click();
        },
        &window);
    window.findChild<QPushButton*>("setButton")->click();
    QVERIFY(QDir::current().rmdir("config.ini"));
    QVERIFY(cylinder);
    QVERIFY(compressNo);
    QVERIFY(window.isVisible());
  }
};

QTEST_MAIN(ConfigFolderTest)
#include "ConfigFolderTest.moc"
