// SPDX-License-Identifier: GPL-3.0-or-later
// Every language variant shows exactly its own column of texts: the main window,
// the context-menu entry, the About box, the settings dialog, the application name
// as message-box caption, the question before an output is replaced, and Qt's own
// buttons in the variant's language.
#include <QAction>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <array>

#include "app/CAboutDlg.h"
#include "app/CVistorbDlg.h"
#include "app/Translations.h"
#include "settings/Setting.h"
#include "tests/app/FakeFileChooser.h"
#include "tests/app/ModalDialogs.h"

using namespace vistorb;

namespace {

struct Column {
  Language language;
  // Open button, Set button, input group, output group, then the labels: input
  // name, path, size, width, height; output path, width, height; progress.
  std::array<const char*, 13> mainWindow;
  // Caption, Cancel button, mode group, compression group, path label, Cylinder,
  // Panorama, NO, YES.
  std::array<const char*, 9> settings;
  // About caption, version line, OK button, context-menu entry.
  std::array<const char*, 4> about;
  const char* applicationName;
  // Qt's own OK and Cancel buttons.
  const char* qtOk;
  const char* qtCancel;
  // The question before an existing output is replaced (%1 is the output), and
  // Qt's own Yes and No.
  const char* replaceQuestion;
  const char* qtYes;
  const char* qtNo;
};

// clang-format off
const Column COLUMNS[] = {
    {Language::English,
     {"Open", "Set", "Input video attributes:", "Output video attributes:", "Name：", "Path ：", "Size  ：", "Width：", "Height：", "Path :", "Width:", "Height:", "Progress："},
     {"Set:", "Cancel", "Mode:", "Whether to compress the width of the output image:", "Out Path:", "Cylinder", "Panorama", "NO", "YES"},
     {"About Vistorb", "Vistorb, Version 1.0", "OK", "&About Vistorb..."},
     "Vistorb", "OK", "Cancel",
     "%1 already exists.\nDo you want to replace it?", "Yes", "No"},
    {Language::French,
     {"Ouvrir", "Installer", "Attributs vidéo initiale:", "Attributs vidéo sortie:", "Nom：", "Chemin：", "Taille  ：", "Largeur：", "Longueur：", "Chemin :", "Largeur:", "Longueur:", "Progrès："},
     {"Installer:", "Annuler", "Mode:", "Compresser la largeur ou sortie image:", "Chemin de sortie:", "Cylindre", "Panorama", "NON", "OUI"},
     {"À propos de VistorbDemo", "VistorbDemo, version 1.0", "OK", "&À propos de VistorbDemo..."},
     "VistorbDemo", "OK", "Annuler",
     "%1 existe déjà.\nVoulez-vous le remplacer ?", "Oui", "Non"},
    {Language::German,
     {"Kamera-Video öffnen", "Einstellungen", "Kamera-Video Details:", "usgangs-Video Details:", "Dateiname：", "Pfad：", "Größe ：", "Auflösung (Breite)：", "Auflösung (Höhe) ：", "Pfad :", "Auflösung (Breite):", "Auflösung (Höhe) :", "Fortschritt："},
     {"Einstellungen：", "Abbrechen", "Ausgabeformat:", "Finales Video kompremieren:", "Speicherort:", "Zylindrisch ", "Panirama (YouTube)", "Nein", "Ja"},
     {"Info über Vistorb", "VistorbDemo, Version 1.0", "OK", "&Info über VistorbDemo..."},
     "VistorbDemo", "OK", "Abbrechen",
     "%1 existiert bereits.\nSoll die Datei ersetzt werden?", "Ja", "Nein"},
    {Language::Spanish,
     {"Abrir", "Instalar", "Atributos de vídeo iniciale:", "Atributos de vídeo de salida:", "Nombre：", "Pista：", "Tamaño ：", "Anchura：", "Altura：", "Pista :", "Anchura:", "Altura:", "Progreso："},
     {"Instalar:", "Anular", "Modo:", "Se comprime la anchura o la salida de imagen:", "Pista de salida:", "Cilindro", "Panorama", "NO", "Sí"},
     {"Acerca de VistorbDemo", "VistorbDemo, versión 1.0", "Aceptar", "&Acerca de VistorbDemo..."},
     "VistorbDemo", "Aceptar", "Cancelar",
     "%1 ya existe.\n¿Desea reemplazarlo?", "Sí", "No"},
};
// clang-format on

const char* const LABEL_NAMES[] = {
    "IDC_INPUT_NAME_LABEL",   "IDC_INPUT_PATH_LABEL",    "IDC_INPUT_SIZE_LABEL",
    "IDC_INPUT_WIDTH_LABEL",  "IDC_INPUT_HEIGHT_LABEL",  "IDC_OUTPUT_PATH_LABEL",
    "IDC_OUTPUT_WIDTH_LABEL", "IDC_OUTPUT_HEIGHT_LABEL", "IDC_PROGRESS_LABEL",
};

QStringList Sorted(QStringList texts) {
  texts.sort();
  return texts;
}

template <typename Widget, typename Text>
QStringList TextsOf(const QWidget& parent, Text text) {
  QStringList texts;
  for (const Widget* widget : parent.findChildren<Widget*>()) texts << text(widget);
  return texts;
}

}  // namespace

Q_DECLARE_METATYPE(const Column*)

class LanguagesTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir workingFolder_;
  Translations translations_;

 private slots:
  void initTestCase() {
    QVERIFY(workingFolder_.isValid());
    QVERIFY(QDir::setCurrent(workingFolder_.path()));
  }

  void eachVariantShowsItsColumn_data() {
    QTest::addColumn<const Column*>("column");
    for (const Column& column : COLUMNS) {
      QTest::newRow(LanguageCode(column.language)) << &column;
    }
  }

  void eachVariantShowsItsColumn() {
    QFETCH(const Column*, column);
    QVERIFY(translations_.Install(column->language));
    const auto text = [](const char* utf8) { return QString::fromUtf8(utf8); };

    testing::FakeFileChooser chooser;
    CVistorbDlg window(column->language, &chooser);
    QCOMPARE(window.windowTitle(), QStringLiteral("Vistorb"));
    QCOMPARE(window.findChild<QPushButton*>("openButton")->text(), text(column->mainWindow[0]));
    QCOMPARE(window.findChild<QPushButton*>("setButton")->text(), text(column->mainWindow[1]));
    QCOMPARE(window.findChild<QGroupBox*>("inputGroup")->title(), text(column->mainWindow[2]));
    QCOMPARE(window.findChild<QGroupBox*>("outputGroup")->title(), text(column->mainWindow[3]));
    for (std::size_t i = 0; i < std::size(LABEL_NAMES); ++i) {
      auto* label = window.findChild<QLabel*>(LABEL_NAMES[i]);
      QVERIFY2(label, LABEL_NAMES[i]);
      QCOMPARE(label->text(), text(column->mainWindow[4 + i]));
    }
    QCOMPARE(window.findChild<QAction*>("aboutAction")->text(), text(column->about[3]));

    CAboutDlg about(&window);
    QCOMPARE(about.windowTitle(), text(column->about[0]));
    QCOMPARE(about.findChild<QLabel*>("versionLine")->text(), text(column->about[1]));
    QCOMPARE(about.findChild<QPushButton*>("okButton")->text(), text(column->about[2]));

    Setting settings(&window, &chooser);
    QCOMPARE(settings.windowTitle(), text(column->settings[0]));
    QCOMPARE(Sorted(TextsOf<QPushButton>(settings, [](auto* b) { return b->text(); })),
             Sorted({"OK", text(column->settings[1]), "..."}));
    QCOMPARE(Sorted(TextsOf<QGroupBox>(settings, [](auto* g) { return g->title(); })),
             Sorted({text(column->settings[2]), text(column->settings[3])}));
    QVERIFY(TextsOf<QLabel>(settings, [](auto* l) {
              return l->text();
            }).contains(text(column->settings[4])));
    QCOMPARE(Sorted(TextsOf<QCheckBox>(settings, [](auto* c) { return c->text(); })),
             Sorted({text(column->settings[5]), text(column->settings[6]),
                     text(column->settings[7]), text(column->settings[8])}));

    // A message box of the job: the variant's application name, Qt's own OK.
    QString caption, okText;
    testing::WhenModalOpens(
        [&](QWidget* modal) {
          auto* box = qobject_cast<QMessageBox*>(modal);
          QVERIFY(box);
          caption = box->windowTitle();
          okText = box->button(QMessageBox::Ok)->text().remove('&');
          box->button(QMessageBox::Ok)->click();
        },
        &window);
    window.windowServices().ShowMessageBox("completed!");
    QCOMPARE(caption, text(column->applicationName));
    QCOMPARE(okText, text(column->qtOk));
    QDialogButtonBox qtButtons(QDialogButtonBox::Cancel);
    QCOMPARE(qtButtons.button(QDialogButtonBox::Cancel)->text().remove('&'),
             text(column->qtCancel));

    // The question before Open replaces an existing output; No starts nothing.
    QFile existing(QStringLiteral("Vistorb.mp4"));
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.close();
    QFile input(QStringLiteral("clip.mp4"));
    QVERIFY(input.open(QIODevice::WriteOnly));
    input.close();
    QString question, yesText, noText;
    testing::WhenModalOpens(
        [&](QWidget* modal) {
          auto* box = qobject_cast<QMessageBox*>(modal);
          QVERIFY(box);
          caption = box->windowTitle();
          question = box->text();
          yesText = box->button(QMessageBox::Yes)->text().remove('&');
          noText = box->button(QMessageBox::No)->text().remove('&');
          box->button(QMessageBox::No)->click();
        },
        &window);
    window.OpenFile(QStringLiteral("clip.mp4"));
    QVERIFY(QFile::remove(QStringLiteral("Vistorb.mp4")));
    QVERIFY(QFile::remove(QStringLiteral("clip.mp4")));
    QCOMPARE(caption, text(column->applicationName));
    QCOMPARE(question, text(column->replaceQuestion).arg("Vistorb.mp4"));
    QCOMPARE(yesText, text(column->qtYes));
    QCOMPARE(noText, text(column->qtNo));
    QVERIFY(!window.jobRunning());
  }
};

QTEST_MAIN(LanguagesTest)
#include "LanguagesTest.moc"
