// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/CAboutDlg.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "resources/AppIcon.h"

namespace vistorb {

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(tr("About Vistorb"));
  setWindowIcon(AppIcon());

  auto* icon = new QLabel(this);
  icon->setPixmap(AppIcon().pixmap(48, 48));
  icon->setAlignment(Qt::AlignTop);
  auto* versionLine = new QLabel(tr("Vistorb, Version 1.0"), this);
  versionLine->setObjectName(QStringLiteral("versionLine"));
  // The same in every variant: a name and a year need no translation.
  auto* secondLine = new QLabel(QStringLiteral("Copyright (C) 2026"), this);
  secondLine->setObjectName(QStringLiteral("secondLine"));
  auto* okButton = new QPushButton(tr("OK"), this);
  okButton->setObjectName(QStringLiteral("okButton"));
  okButton->setDefault(true);
  connect(okButton, &QPushButton::clicked, this, &QDialog::accept);

  auto* layout = new QGridLayout(this);
  layout->setContentsMargins(20, 20, 20, 16);
  layout->setHorizontalSpacing(16);
  layout->addWidget(icon, 0, 0, 2, 1);
  layout->addWidget(versionLine, 0, 1);
  layout->addWidget(secondLine, 1, 1);
  auto* buttonRow = new QHBoxLayout;
  buttonRow->addStretch(1);
  buttonRow->addWidget(okButton);
  layout->addLayout(buttonRow, 2, 0, 1, 2);
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

}  // namespace vistorb
