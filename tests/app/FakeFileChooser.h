// SPDX-License-Identifier: GPL-3.0-or-later
// A file chooser that answers with prepared paths and remembers what it was asked.
#pragma once

#include <QString>
#include <QStringList>

#include "settings/FileChooser.h"

namespace vistorb::testing {

class FakeFileChooser : public FileChooser {
 public:
  // The answer to the next choice; empty means the user cancels.
  QString answer;
  QStringList openFilters;
  QStringList saveRequests;  // proposedPath, then filter, per request

  QString ChooseOpenFile(QWidget*, const QString& filter) override {
    openFilters << filter;
    return answer;
  }
  QString ChooseSaveFile(QWidget*, const QString& proposedPath, const QString& filter) override {
    saveRequests << proposedPath << filter;
    return answer;
  }
};

}  // namespace vistorb::testing
