// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/Setting.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "settings/ConfigFile.h"
#include "settings/ConversionSettings.h"

namespace vistorb {
namespace {

// The save filter is the same in every language: one entry, shown by its name,
// matching the three patterns.
QString OutputFileFilter() {
  return QStringLiteral("文件 (*.mp4; *.MP4; *.MOV) (*.mp4 *.MP4 *.MOV)");
}

// Makes one pair exclusive with the clicked box checked. A click on a box that
// was already checked has just cleared it, so it is checked again here.
void CheckFirstOfPair(QCheckBox* clicked, QCheckBox* other) {
  clicked->setChecked(true);
  other->setChecked(false);
}

}  // namespace

Setting::Setting(QWidget* parent, FileChooser* chooser)
    : QDialog(parent),
      ownedChooser_(chooser == nullptr ? std::make_unique<SystemFileChooser>() : nullptr),
      chooser_(chooser == nullptr ? ownedChooser_.get() : chooser) {
  setObjectName(QStringLiteral("Setting"));
  setModal(true);
  MakeControls();
  ArrangeControls();
  ConnectHandlers();
  OnInitDialog();
}

Setting::~Setting() = default;

void Setting::MakeControls() {
  setWindowTitle(tr("Set:"));

  auto make = [this](auto* widget, const char* role) {
    widget->setObjectName(QString::fromLatin1(role));
    return widget;
  };
  ok_ = make(new QPushButton(tr("OK"), this), "IDOK");
  ok_->setDefault(true);
  cancel_ = make(new QPushButton(tr("Cancel"), this), "IDCANCEL");
  modeGroup_ = make(new QGroupBox(tr("Mode:"), this), "modeGroup");
  compressionGroup_ =
      make(new QGroupBox(tr("Whether to compress the width of the output image:"), this),
           "compressionGroup");
  pathLabel_ = make(new QLabel(tr("Out Path:"), this), "pathLabel");
  outPath_ = make(new QLineEdit(this), "IDC_OUT_PATH");
  browse_ = make(new QPushButton(tr("..."), this), "IDC_BROWSE");
  cylinder_ = make(new QCheckBox(tr("Cylinder"), modeGroup_), "IDC_CYLINDER");
  panorama_ = make(new QCheckBox(tr("Panorama"), modeGroup_), "IDC_PANORAMA");
  compressNo_ = make(new QCheckBox(tr("NO"), compressionGroup_), "IDC_COMPRESS_NO");
  compressYes_ = make(new QCheckBox(tr("YES"), compressionGroup_), "IDC_COMPRESS_YES");

  pathLabel_->setBuddy(outPath_);
  outPath_->setMinimumWidth(outPath_->fontMetrics().averageCharWidth() * 48);
}

// Top to bottom: the mode pair, the compression pair, the path row, OK and
// Cancel. Focus moves from OK and Cancel to the path row and then the boxes.
void Setting::ArrangeControls() {
  auto pairLayout = [](QGroupBox* group, QCheckBox* left, QCheckBox* right) {
    auto* layout = new QGridLayout(group);
    layout->addWidget(left, 0, 0, Qt::AlignLeft);
    layout->addWidget(right, 0, 1, Qt::AlignLeft);
    layout->setColumnStretch(0, 1);
    layout->setColumnStretch(1, 1);
  };
  pairLayout(modeGroup_, cylinder_, panorama_);
  pairLayout(compressionGroup_, compressNo_, compressYes_);

  auto* pathRow = new QHBoxLayout;
  pathRow->addWidget(pathLabel_);
  pathRow->addWidget(outPath_, 1);
  pathRow->addWidget(browse_);

  auto* buttonRow = new QHBoxLayout;
  buttonRow->addStretch(1);
  buttonRow->addWidget(ok_);
  buttonRow->addStretch(1);
  buttonRow->addWidget(cancel_);
  buttonRow->addStretch(1);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(modeGroup_);
  layout->addWidget(compressionGroup_);
  layout->addLayout(pathRow);
  layout->addSpacing(fontMetrics().height());
  layout->addLayout(buttonRow);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  QWidget* const tabOrder[] = {ok_,       cancel_,   outPath_,    browse_,
                               cylinder_, panorama_, compressNo_, compressYes_};
  for (std::size_t i = 1; i < std::size(tabOrder); ++i) {
    setTabOrder(tabOrder[i - 1], tabOrder[i]);
  }
}

void Setting::ConnectHandlers() {
  connect(cylinder_, &QCheckBox::clicked, this, &Setting::OnBnClickedCylinder);
  connect(panorama_, &QCheckBox::clicked, this, &Setting::OnBnClickedPanorama);
  connect(compressNo_, &QCheckBox::clicked, this, &Setting::OnBnClickedCompressNo);
  connect(compressYes_, &QCheckBox::clicked, this, &Setting::OnBnClickedCompressYes);
  connect(browse_, &QPushButton::clicked, this, &Setting::OnBnClickedBrowse);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  connect(ok_, &QPushButton::clicked, this, &Setting::OnBnClickedOk);
}

void Setting::OnInitDialog() {
  const ConfigValues stored = ReadConfigFile();

  compressWidth_ = stored.compressWidth;
  compressNo_->setChecked(!compressWidth_);
  compressYes_->setChecked(compressWidth_);

  if (stored.projectionMode > 0.0f) {
    projectionMode_ = stored.projectionMode;
    cylinder_->setChecked(false);
    panorama_->setChecked(true);
  } else {
    projectionMode_ = 0.0f;
    cylinder_->setChecked(true);
    panorama_->setChecked(false);
  }

  outputPath_ = kDefaultOutputPath;
  outPath_->setText(QString::fromLatin1(kDefaultOutputPath));

  ok_->setFocus();
}

void Setting::OnBnClickedCylinder() {
  projectionMode_ = 0.0f;
  CheckFirstOfPair(cylinder_, panorama_);
}

void Setting::OnBnClickedPanorama() {
  projectionMode_ = PANORAMA_MODE_VALUE;
  CheckFirstOfPair(panorama_, cylinder_);
}

void Setting::OnBnClickedCompressNo() {
  compressWidth_ = false;
  CheckFirstOfPair(compressNo_, compressYes_);
}

void Setting::OnBnClickedCompressYes() {
  compressWidth_ = true;
  CheckFirstOfPair(compressYes_, compressNo_);
}

// The path box only displays: outputPath_ changes here and nowhere else.
void Setting::OnBnClickedBrowse() {
  const QString proposed = QDir::homePath() + QLatin1Char('/') + QLatin1String(kDefaultOutputPath);
  const QString chosen = chooser_->ChooseSaveFile(this, proposed, OutputFileFilter());
  if (chosen.isEmpty()) return;
  outputPath_ = QFile::encodeName(chosen).toStdString();
  outPath_->setText(chosen);
}

// A failed write is silent and does not keep the dialog open.
void Setting::OnBnClickedOk() {
  WriteConfigFile(compressWidth_, projectionMode_);
  accept();
}

}  // namespace vistorb
