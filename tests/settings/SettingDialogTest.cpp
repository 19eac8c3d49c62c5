// SPDX-License-Identifier: GPL-3.0-or-later
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <bit>
#include <cstdint>
#include <memory>
#include <optional>

#include "settings/ConversionSettings.h"
#include "settings/FileChooser.h"
#include "settings/Setting.h"

namespace vistorb {
namespace {

// Answers the save dialog with a prepared path and remembers what it was asked.
class FakeFileChooser : public FileChooser {
 public:
  explicit FakeFileChooser(QString answer) : answer_(std::move(answer)) {}

  QString ChooseOpenFile(QWidget*, const QString&) override { return {}; }
  QString ChooseSaveFile(QWidget* parent, const QString& proposedPath,
                         const QString& filter) override {
    ++saveCalls;
    askedParent = parent;
    askedPath = proposedPath;
    askedFilter = filter;
    return answer_;
  }

  int saveCalls = 0;
  QWidget* askedParent = nullptr;
  QString askedPath;
  QString askedFilter;

 private:
  QString answer_;
};

std::uint32_t Bits(float value) { return std::bit_cast<std::uint32_t>(value); }

}  // namespace

class SettingTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void showsTheTextsOfItsControls_data();
  void showsTheTextsOfItsControls();
  void startsFromTheFile_data();
  void startsFromTheFile();
  void clicksKeepEachPairExclusiveAndOkWritesThem_data();
  void clicksKeepEachPairExclusiveAndOkWritesThem();
  void closingWritesOnlyOnOk_data();
  void closingWritesOnlyOnOk();
  void browseTakesOnlyAConfirmedPath_data();
  void browseTakesOnlyAConfirmedPath();
  void typedPathIsIgnored();
  void focusStartsAtOkAndFollowsTheTabOrder();

 private:
  // Writes config.ini, or removes it when bytes is absent.
  static void PutConfig(const std::optional<QByteArray>& bytes);
  static std::optional<QByteArray> ConfigBytes();
  static void Click(Setting& dialog, const QString& role);
  template <typename T>
  static T* Find(Setting& dialog, const char* role) {
    T* widget = dialog.findChild<T*>(QString::fromLatin1(role));
    if (widget == nullptr) qFatal("no control %s", role);
    return widget;
  }
  static void ShowAndActivate(Setting& dialog);

  std::unique_ptr<QTemporaryDir> folder_;
  QString previousFolder_;
};

void SettingTest::init() {
  // Every case gets its own working directory, so "config.ini" is its own too.
  folder_ = std::make_unique<QTemporaryDir>();
  QVERIFY(folder_->isValid());
  previousFolder_ = QDir::currentPath();
  QVERIFY(QDir::setCurrent(folder_->path()));
}

void SettingTest::cleanup() {
  QDir::setCurrent(previousFolder_);
  folder_.reset();
}

void SettingTest::PutConfig(const std::optional<QByteArray>& bytes) {
  QFile file(QStringLiteral("config.ini"));
  if (!bytes) {
    file.remove();
    return;
  }
  QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(*bytes);
}

std::optional<QByteArray> SettingTest::ConfigBytes() {
  QFile file(QStringLiteral("config.ini"));
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  return file.readAll();
}

void SettingTest::Click(Setting& dialog, const QString& role) {
  auto* button = dialog.findChild<QAbstractButton*>(role);
  QVERIFY2(button != nullptr, qPrintable(role));
  QTest::mouseClick(button, Qt::LeftButton);
}

void SettingTest::ShowAndActivate(Setting& dialog) {
  dialog.show();
  QVERIFY(QTest::qWaitForWindowExposed(&dialog));
  dialog.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&dialog));
}

void SettingTest::showsTheTextsOfItsControls_data() {
  QTest::addColumn<QString>("role");
  QTest::addColumn<QString>("text");
  QTest::newRow("OK") << "IDOK"
                      << "OK";
  QTest::newRow("Cancel") << "IDCANCEL"
                          << "Cancel";
  QTest::newRow("mode group") << "modeGroup"
                              << "Mode:";
  QTest::newRow("compression group") << "compressionGroup"
                                     << "Whether to compress the width of the output image:";
  QTest::newRow("path label") << "pathLabel"
                              << "Out Path:";
  QTest::newRow("browse") << "IDC_BROWSE"
                          << "...";
  QTest::newRow("Cylinder") << "IDC_CYLINDER"
                            << "Cylinder";
  QTest::newRow("Panorama") << "IDC_PANORAMA"
                            << "Panorama";
  QTest::newRow("NO") << "IDC_COMPRESS_NO"
                      << "NO";
  QTest::newRow("YES") << "IDC_COMPRESS_YES"
                       << "YES";
}

void SettingTest::showsTheTextsOfItsControls() {
  QFETCH(QString, role);
  QFETCH(QString, text);
  Setting dialog;  // with the system's file chooser, which stays unused

  QCOMPARE(dialog.windowTitle(), QStringLiteral("Set:"));
  QVERIFY(dialog.isModal());
  QObject* control = dialog.findChild<QObject*>(role);
  QVERIFY(control != nullptr);
  const char* property = qobject_cast<QGroupBox*>(control) ? "title" : "text";
  QCOMPARE(control->property(property).toString(), text);
  if (auto* box = qobject_cast<QCheckBox*>(control)) QVERIFY(!box->isTristate());
  QVERIFY(Find<QPushButton>(dialog, "IDOK")->isDefault());
  QVERIFY(!Find<QLineEdit>(dialog, "IDC_OUT_PATH")->isReadOnly());
}

void SettingTest::startsFromTheFile_data() {
  QTest::addColumn<std::optional<QByteArray>>("file");
  QTest::addColumn<bool>("yes");
  QTest::addColumn<bool>("panorama");
  QTest::addColumn<std::uint32_t>("modeBits");

  QTest::newRow("no file") << std::optional<QByteArray>() << false << false << 0u;
  QTest::newRow("NO, Cylinder") << std::optional<QByteArray>("0\n0\n") << false << false << 0u;
  QTest::newRow("YES, Panorama as saved")
      << std::optional<QByteArray>("1\n1.57143\n") << true << true << 0x3FC9249Eu;
  QTest::newRow("NO, Panorama 2.5")
      << std::optional<QByteArray>("0\n2.5\n") << false << true << Bits(2.5f);
  QTest::newRow("YES, Cylinder") << std::optional<QByteArray>("1\n0\n") << true << false << 0u;
  QTest::newRow("negative mode") << std::optional<QByteArray>("1\n-1\n") << true << false << 0u;
  QTest::newRow("overlong line 1")
      << std::optional<QByteArray>("YES\n1.57143\n") << false << false << 0u;
}

void SettingTest::startsFromTheFile() {
  QFETCH(std::optional<QByteArray>, file);
  QFETCH(bool, yes);
  QFETCH(bool, panorama);
  QFETCH(std::uint32_t, modeBits);
  PutConfig(file);
  FakeFileChooser chooser({});

  Setting dialog(nullptr, &chooser);

  QCOMPARE(Find<QCheckBox>(dialog, "IDC_COMPRESS_YES")->isChecked(), yes);
  QCOMPARE(Find<QCheckBox>(dialog, "IDC_COMPRESS_NO")->isChecked(), !yes);
  QCOMPARE(Find<QCheckBox>(dialog, "IDC_PANORAMA")->isChecked(), panorama);
  QCOMPARE(Find<QCheckBox>(dialog, "IDC_CYLINDER")->isChecked(), !panorama);
  QCOMPARE(dialog.compressWidth(), yes);
  QCOMPARE(Bits(dialog.projectionMode()), modeBits);
  QCOMPARE(dialog.outputPath(), std::string("Vistorb.mp4"));
  QCOMPARE(Find<QLineEdit>(dialog, "IDC_OUT_PATH")->text(), QStringLiteral("Vistorb.mp4"));
  QCOMPARE(ConfigBytes(), file);  // opening neither creates nor changes the file
  QCOMPARE(chooser.saveCalls, 0);
}

void SettingTest::clicksKeepEachPairExclusiveAndOkWritesThem_data() {
  QTest::addColumn<std::optional<QByteArray>>("file");
  QTest::addColumn<QStringList>("clicks");
  QTest::addColumn<bool>("yes");
  QTest::addColumn<bool>("panorama");
  QTest::addColumn<std::uint32_t>("modeBits");
  QTest::addColumn<QByteArray>("written");

  const std::optional<QByteArray> none;
  const std::optional<QByteArray> saved("1\n1.57143\n");
  const std::uint32_t panoramaBits = Bits(PANORAMA_MODE_VALUE);
  QTest::newRow("nothing clicked")
      << none << QStringList() << false << false << 0u << QByteArray("0\n0\n");
  QTest::newRow("checked Cylinder")
      << none << QStringList{"IDC_CYLINDER"} << false << false << 0u << QByteArray("0\n0\n");
  QTest::newRow("checked NO") << none << QStringList{"IDC_COMPRESS_NO"} << false << false << 0u
                              << QByteArray("0\n0\n");
  QTest::newRow("Panorama") << none << QStringList{"IDC_PANORAMA"} << false << true << panoramaBits
                            << QByteArray("0\n1.57143\n");
  QTest::newRow("YES") << none << QStringList{"IDC_COMPRESS_YES"} << true << false << 0u
                       << QByteArray("1\n0\n");
  QTest::newRow("YES and Panorama") << none << QStringList{"IDC_COMPRESS_YES", "IDC_PANORAMA"}
                                    << true << true << panoramaBits << QByteArray("1\n1.57143\n");
  QTest::newRow("Panorama twice") << none << QStringList{"IDC_PANORAMA", "IDC_PANORAMA"} << false
                                  << true << panoramaBits << QByteArray("0\n1.57143\n");
  QTest::newRow("YES then NO") << none << QStringList{"IDC_COMPRESS_YES", "IDC_COMPRESS_NO"}
                               << false << false << 0u << QByteArray("0\n0\n");
  QTest::newRow("Panorama then Cylinder") << none << QStringList{"IDC_PANORAMA", "IDC_CYLINDER"}
                                          << false << false << 0u << QByteArray("0\n0\n");
  QTest::newRow("saved, nothing clicked")
      << saved << QStringList() << true << true << 0x3FC9249Eu << QByteArray("1\n1.57143\n");
  QTest::newRow("saved, checked Panorama clicked")
      << saved << QStringList{"IDC_PANORAMA"} << true << true << panoramaBits
      << QByteArray("1\n1.57143\n");
  QTest::newRow("saved, checked YES clicked") << saved << QStringList{"IDC_COMPRESS_YES"} << true
                                              << true << 0x3FC9249Eu << QByteArray("1\n1.57143\n");
  QTest::newRow("saved, Cylinder and NO") << saved << QStringList{"IDC_CYLINDER", "IDC_COMPRESS_NO"}
                                          << false << false << 0u << QByteArray("0\n0\n");
  QTest::newRow("2.5 kept") << std::optional<QByteArray>("1\n2.5\n") << QStringList() << true
                            << true << Bits(2.5f) << QByteArray("1\n2.5\n");
}

void SettingTest::clicksKeepEachPairExclusiveAndOkWritesThem() {
  QFETCH(std::optional<QByteArray>, file);
  QFETCH(QStringList, clicks);
  QFETCH(bool, yes);
  QFETCH(bool, panorama);
  QFETCH(std::uint32_t, modeBits);
  QFETCH(QByteArray, written);
  PutConfig(file);
  FakeFileChooser chooser({});
  Setting dialog(nullptr, &chooser);
  ShowAndActivate(dialog);

  for (const QString& role : clicks) Click(dialog, role);

  QCOMPARE(Find<QCheckBox>(dialog, "IDC_COMPRESS_YES")->isChecked(), yes);
  QCOMPARE(Find<QCheckBox>(dialog, "IDC_COMPRESS_NO")->isChecked(), !yes);
  QCOMPARE(Find<QCheckBox>(dialog, "IDC_PANORAMA")->isChecked(), panorama);
  QCOMPARE(Find<QCheckBox>(dialog, "IDC_CYLINDER")->isChecked(), !panorama);
  QCOMPARE(ConfigBytes(), file);  // nothing is written before OK

  Click(dialog, QStringLiteral("IDOK"));

  QCOMPARE(dialog.result(), int(QDialog::Accepted));
  QVERIFY(!dialog.isVisible());
  QCOMPARE(dialog.compressWidth(), yes);
  QCOMPARE(Bits(dialog.projectionMode()), modeBits);
  QCOMPARE(dialog.outputPath(), std::string("Vistorb.mp4"));
  QCOMPARE(ConfigBytes(), std::optional<QByteArray>(written));
}

void SettingTest::closingWritesOnlyOnOk_data() {
  QTest::addColumn<QString>("how");
  QTest::addColumn<bool>("accepted");
  QTest::newRow("OK button") << "IDOK" << true;
  QTest::newRow("Enter key") << "Return" << true;
  QTest::newRow("Cancel button") << "IDCANCEL" << false;
  QTest::newRow("Esc key") << "Escape" << false;
  QTest::newRow("close box") << "close" << false;
}

void SettingTest::closingWritesOnlyOnOk() {
  QFETCH(QString, how);
  QFETCH(bool, accepted);
  PutConfig(QByteArray("0\n0\n"));
  FakeFileChooser chooser(QStringLiteral("/elsewhere/chosen.mp4"));
  Setting dialog(nullptr, &chooser);
  ShowAndActivate(dialog);
  Click(dialog, QStringLiteral("IDC_COMPRESS_YES"));
  Click(dialog, QStringLiteral("IDC_PANORAMA"));
  Click(dialog, QStringLiteral("IDC_BROWSE"));
  Find<QPushButton>(dialog, "IDOK")->setFocus();

  if (how == QLatin1String("Return")) {
    QTest::keyClick(&dialog, Qt::Key_Return);
  } else if (how == QLatin1String("Escape")) {
    QTest::keyClick(&dialog, Qt::Key_Escape);
  } else if (how == QLatin1String("close")) {
    dialog.close();
  } else {
    Click(dialog, how);
  }

  QVERIFY(!dialog.isVisible());
  QCOMPARE(dialog.result(), int(accepted ? QDialog::Accepted : QDialog::Rejected));
  const QByteArray expected = accepted ? "1\n1.57143\n" : "0\n0\n";
  QCOMPARE(ConfigBytes(), std::optional<QByteArray>(expected));
}

void SettingTest::browseTakesOnlyAConfirmedPath_data() {
  QTest::addColumn<QString>("answer");
  QTest::addColumn<std::string>("outputPath");
  QTest::addColumn<QString>("shown");
  QTest::newRow("cancelled") << QString() << std::string("Vistorb.mp4") << "Vistorb.mp4";
  QTest::newRow("confirmed") << "/media/videos/out.MOV" << std::string("/media/videos/out.MOV")
                             << "/media/videos/out.MOV";
  QTest::newRow("confirmed, no extension")
      << "/media/videos/out" << std::string("/media/videos/out") << "/media/videos/out";
  const QString wide = QStringLiteral("/home/ü/视频 1.mp4");
  QTest::newRow("confirmed, not ASCII") << wide << QFile::encodeName(wide).toStdString() << wide;
}

void SettingTest::browseTakesOnlyAConfirmedPath() {
  QFETCH(QString, answer);
  QFETCH(std::string, outputPath);
  QFETCH(QString, shown);
  FakeFileChooser chooser(answer);
  Setting dialog(nullptr, &chooser);
  ShowAndActivate(dialog);

  Click(dialog, QStringLiteral("IDC_BROWSE"));

  QCOMPARE(chooser.saveCalls, 1);
  QCOMPARE(chooser.askedParent, &dialog);
  QCOMPARE(chooser.askedPath, QDir::homePath() + QStringLiteral("/Vistorb.mp4"));
  QCOMPARE(chooser.askedFilter, QStringLiteral("文件 (*.mp4; *.MP4; *.MOV) (*.mp4 *.MP4 *.MOV)"));
  QVERIFY(!chooser.askedFilter.contains(QLatin1String(";;")));  // one entry
  QCOMPARE(dialog.outputPath(), outputPath);
  QCOMPARE(Find<QLineEdit>(dialog, "IDC_OUT_PATH")->text(), shown);
  QVERIFY(dialog.isVisible());
  QVERIFY(!ConfigBytes());  // browsing writes nothing

  Click(dialog, QStringLiteral("IDOK"));
  QCOMPARE(dialog.result(), int(QDialog::Accepted));
  QCOMPARE(dialog.outputPath(), outputPath);
}

void SettingTest::typedPathIsIgnored() {
  FakeFileChooser chooser(QStringLiteral("/media/chosen.mp4"));
  Setting dialog(nullptr, &chooser);
  ShowAndActivate(dialog);
  auto* pathBox = Find<QLineEdit>(dialog, "IDC_OUT_PATH");

  pathBox->selectAll();
  QTest::keyClicks(pathBox, QStringLiteral("/typed/first.mp4"));
  QCOMPARE(pathBox->text(), QStringLiteral("/typed/first.mp4"));
  QCOMPARE(dialog.outputPath(), std::string("Vistorb.mp4"));

  Click(dialog, QStringLiteral("IDC_BROWSE"));
  pathBox->selectAll();
  QTest::keyClicks(pathBox, QStringLiteral("/typed/second.mp4"));
  Click(dialog, QStringLiteral("IDOK"));

  QCOMPARE(dialog.result(), int(QDialog::Accepted));
  QCOMPARE(dialog.outputPath(), std::string("/media/chosen.mp4"));
}

void SettingTest::focusStartsAtOkAndFollowsTheTabOrder() {
  FakeFileChooser chooser({});
  Setting dialog(nullptr, &chooser);
  ShowAndActivate(dialog);
  QCOMPARE(QApplication::focusWidget(), Find<QWidget>(dialog, "IDOK"));

  const QStringList expected{"IDOK",         "IDCANCEL",     "IDC_OUT_PATH",    "IDC_BROWSE",
                             "IDC_CYLINDER", "IDC_PANORAMA", "IDC_COMPRESS_NO", "IDC_COMPRESS_YES",
                             "IDOK"};
  QStringList visited{QApplication::focusWidget()->objectName()};
  for (int step = 1; step < expected.size(); ++step) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    visited << QApplication::focusWidget()->objectName();
  }
  QCOMPARE(visited, expected);
}

}  // namespace vistorb

QTEST_MAIN(vistorb::SettingTest)
#include "SettingDialogTest.moc"
