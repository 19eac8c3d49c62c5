// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>

namespace vistorb {

Translations::~Translations() { Remove(); }

bool Translations::Install(Language language) {
  Remove();
  if (language == Language::English) return true;

  const QString code = QString::fromLatin1(LanguageCode(language));
  if (windowTexts_.load(QStringLiteral(":/i18n/vistorb_") + code)) {
    windowTextsInstalled_ = QCoreApplication::installTranslator(&windowTexts_);
  }
  // Debian's Qt translations are optional: without them Qt's buttons stay English.
  if (qtTexts_.load(QStringLiteral("qtbase_") + code,
                    QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    qtTextsInstalled_ = QCoreApplication::installTranslator(&qtTexts_);
  }
  return windowTextsInstalled_;
}

void Translations::Remove() {
  if (windowTextsInstalled_) QCoreApplication::removeTranslator(&windowTexts_);
  if (qtTextsInstalled_) QCoreApplication::removeTranslator(&qtTexts_);
  windowTextsInstalled_ = false;
  qtTextsInstalled_ = false;
}

QString ApplicationName() { return QCoreApplication::translate("vistorb::CVistorbApp", "Vistorb"); }

}  // namespace vistorb
