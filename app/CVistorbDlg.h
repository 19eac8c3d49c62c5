// SPDX-License-Identifier: GPL-3.0-or-later
// The main window: Open picks a video and starts its conversion at once, Set opens
// the settings dialog, a progress bar follows the running job, and the value
// fields show the input and output attributes. It hosts the job and, through its
// window services, everything the job shows.
//
// Threads: a UI-thread object. The job's worker reaches it only through
// windowServices(); closing or destroying the window asks a running job to stop
// and joins its thread (the window services release a worker that waits for the
// UI), without running the event loop meanwhile.
#pragma once

#include <QDialog>
#include <QString>
#include <array>
#include <memory>
#include <string>

#include "app/ElidedLabel.h"
#include "app/Language.h"
#include "app/QtWindowServices.h"
#include "app/WindowJobEvents.h"
#include "app/WindowServices.h"
#include "job/ConversionJob.h"
#include "settings/ConversionSettings.h"
#include "settings/FileChooser.h"

class QAction;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QHBoxLayout;
class QMimeData;
class QProgressBar;
class QPushButton;
class QTimer;
class QVBoxLayout;

namespace vistorb {

// The open-file filter: the two entries "Video Files (*.avi;*.mpg;*.mpeg;*.wmv;*.mp4)"
// and "All Files (*.*)", each followed by its patterns in the form Qt reads. "*.*"
// would leave out files without an extension here, so "All Files" matches "*".
extern const char* const OPEN_FILE_FILTER;

class CVistorbDlg : public QDialog {
  Q_OBJECT

 public:
  // fileChooser: borrowed, outlives the window; null uses the system's dialogs.
  explicit CVistorbDlg(Language language = Language::English, FileChooser* fileChooser = nullptr);
  ~CVistorbDlg() override;

  QtWindowServices& windowServices() { return windowServices_; }
  const SharedSettings& settings() const { return settings_; }
  bool jobRunning() const { return job_.Running(); }

  // As if path had been chosen with Open: shows the file, asks before an existing
  // output is replaced, starts the conversion. Does nothing while Open is off.
  void OpenFile(const QString& path);
  // A file handed to the window (vistorb FILE, a file manager's Open with, a drop):
  // as OpenFile, but the video is written beside it as NAME-360.mp4, or to the
  // settings' output path when that folder cannot be written.
  void OpenFileBesideIt(const QString& path);

  // Called by the window services, on the UI thread.
  void ShowFieldText(FieldRole role, const QString& text);
  // The pipeline enables Open when its transcode ends; while the job thread still
  // runs (injection, outcome box) that is held back until the thread has ended.
  void EnableOpenFromPipeline(bool enabled);

 signals:
  // The job thread has ended and Open is enabled again.
  void jobEnded();
  // The window has asked its running job to stop (Set and About are off by then)
  // and is about to join the job's thread.
  void jobStopping();

 public slots:
  void OnOpen();
  void OnSet();
  void OnAbout();
  // Escape and the close box. A running job is stopped and its thread joined first.
  void reject() override;

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;
  // A video file dropped on the window is opened as with Open, while Open is on.
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void CreateControls();
  void AddAttributeGroups(QVBoxLayout& layout);
  QHBoxLayout* MakeProgressRow();
  QHBoxLayout* MakeButtonRow();
  void OnInitDialog();
  void OnProgressTimer();
  void OpenChosenFile(const QString& path, bool besideIt = false);
  // The output that is the input refused with a box, an existing one replaced only
  // on the user's Yes (which destination then records).
  bool OutputMayBeWritten(const std::string& input, OutputDestination& destination);
  void OnJobFinished();
  void StartJob();
  void StopJob();
  QString DroppedVideo(const QMimeData& dropped) const;

  ElidedLabel* valueFields_[FIELD_ROLE_COUNT] = {};
  QProgressBar* progressBar_ = nullptr;
  QPushButton* openButton_ = nullptr;
  QPushButton* setButton_ = nullptr;
  QAction* aboutAction_ = nullptr;
  QTimer* progressTimer_ = nullptr;

  const Language language_;
  std::unique_ptr<SystemFileChooser> systemFileChooser_;
  FileChooser& fileChooser_;
  SharedSettings settings_;
  // What the running job reads: settings_, with the output beside the input for a
  // file handed to the window (outputBesideInput_).
  SharedSettings jobSettings_;
  bool outputBesideInput_ = false;
  std::string inputVideoPath_;
  // The output of the job that starts next, with the user's answer about a file there.
  OutputDestination destination_;
  // From StartJob until the job's thread has been joined.
  bool jobThreadLive_ = false;

  QtWindowServices windowServices_;
  WindowJobEvents jobEvents_{windowServices_};
  // Last: destroyed first, while everything the job uses still exists.
  ConversionJob job_;
};

}  // namespace vistorb
