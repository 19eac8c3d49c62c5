// The application object: Qt's application, the language variant the locale
// picks, and the main window run until it closes.
#pragma once

#include <QApplication>

#include "app/Language.h"
#include "app/Translations.h"

namespace vistorb {

class CVistorbApp : public QApplication {
  Q_OBJECT

 public:
  CVistorbApp(int& argc, char** argv);

  // Shows the main window and returns when it has closed (and its job has ended).
  int InitInstance();

 private:
  const Language language_;
  Translations translations_;
};

}  // namespace vistorb
