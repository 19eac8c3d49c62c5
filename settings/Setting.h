// SPDX-License-Identifier: GPL-3.0-or-later
// The modal "Set:" dialog: projection mode, width compression and output file.
// It starts from "config.ini" and the default output name, rewrites the file on
// OK and leaves everything untouched on Cancel; the caller takes the three
// values after an accepted exec(). UI thread only; one instance per use.
#pragma once

#include <QDialog>
#include <memory>
#include <string>

#include "settings/FileChooser.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vistorb {

class Setting : public QDialog {
  Q_OBJECT

 public:
  // chooser answers the browse button; null: the system's file dialog.
  explicit Setting(QWidget* parent = nullptr, FileChooser* chooser = nullptr);
  ~Setting() override;

  // 0.0 (Cylinder) or positive (Panorama).
  float projectionMode() const { return projectionMode_; }
  bool compressWidth() const { return compressWidth_; }
  // kDefaultOutputPath ("Vistorb.mp4") or the path confirmed with the browse button, as path bytes.
  const std::string& outputPath() const { return outputPath_; }

 private slots:
  void OnBnClickedCylinder();
  void OnBnClickedPanorama();
  void OnBnClickedCompressNo();
  void OnBnClickedCompressYes();
  void OnBnClickedBrowse();
  void OnBnClickedOk();

 private:
  void MakeControls();
  void ArrangeControls();
  void ConnectHandlers();
  void OnInitDialog();

  float projectionMode_ = 0.0f;
  bool compressWidth_ = false;
  std::string outputPath_;

  std::unique_ptr<FileChooser> ownedChooser_;
  FileChooser* chooser_;

  QGroupBox* modeGroup_ = nullptr;
  QCheckBox* cylinder_ = nullptr;
  QCheckBox* panorama_ = nullptr;
  QGroupBox* compressionGroup_ = nullptr;
  QCheckBox* compressNo_ = nullptr;
  QCheckBox* compressYes_ = nullptr;
  QLabel* pathLabel_ = nullptr;
  QLineEdit* outPath_ = nullptr;
  QPushButton* browse_ = nullptr;
  QPushButton* ok_ = nullptr;
  QPushButton* cancel_ = nullptr;
};

}  // namespace vistorb
