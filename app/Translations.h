// SPDX-License-Identifier: GPL-3.0-or-later
// Loads the texts of one language variant into the application: the window's own
// translation (embedded) and, where the system has it, Qt's for its standard
// buttons. UI thread only; one object for the life of the windows that use it.
#pragma once

#include <QString>
#include <QTranslator>

#include "app/Language.h"

namespace vistorb {

class Translations {
 public:
  Translations() = default;
  Translations(const Translations&) = delete;
  Translations& operator=(const Translations&) = delete;
  ~Translations();

  // Replaces the texts installed before; English removes them. Returns false when
  // the window's own translation could not be loaded.
  bool Install(Language language);

 private:
  void Remove();

  QTranslator windowTexts_;
  QTranslator qtTexts_;
  bool windowTextsInstalled_ = false;
  bool qtTextsInstalled_ = false;
};

// "Vistorb" in the English variant, "VistorbDemo" in the others: the caption of
// every message box.
QString ApplicationName();

}  // namespace vistorb
