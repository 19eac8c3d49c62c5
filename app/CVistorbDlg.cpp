// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/CVistorbDlg.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QMimeDatabase>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "app/CAboutDlg.h"
#include "app/ProgressPosition.h"
#include "app/SizeText.h"
#include "app/Translations.h"
#include "input/InputFile.h"
#include "job/OutputDestination.h"
#include "resources/AppIcon.h"
#include "settings/Setting.h"

namespace vistorb {

const char* const OPEN_FILE_FILTER =
    "Video Files (*.avi;*.mpg;*.mpeg;*.wmv;*.mp4) (*.avi *.mpg *.mpeg *.wmv *.mp4);;"
    "All Files (*.*) (*)";

namespace {

constexpr int PROGRESS_INTERVAL_MS = 100;

// Object names by role, so that tests and tools find the value fields.
constexpr std::array<const char*, FIELD_ROLE_COUNT> FIELD_NAMES = {
    "IDC_INPUT_NAME",   "IDC_INPUT_PATH",  "IDC_INPUT_SIZE",   "IDC_INPUT_WIDTH",
    "IDC_INPUT_HEIGHT", "IDC_OUTPUT_PATH", "IDC_OUTPUT_WIDTH", "IDC_OUTPUT_HEIGHT",
};

ElidedLabel* MakeValueField(const char* name, QWidget* parent) {
  auto* field = new ElidedLabel(parent);
  field->setObjectName(QLatin1String(name));
  field->setMinimumWidth(300);
  // A long path must not widen the window; the field elides it.
  field->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  return field;
}

}  // namespace

CVistorbDlg::CVistorbDlg(Language language, FileChooser* fileChooser)
    : language_(language),
      systemFileChooser_(fileChooser ? nullptr : std::make_unique<SystemFileChooser>()),
      fileChooser_(fileChooser ? *fileChooser : *systemFileChooser_),
      windowServices_(*this) {
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  setWindowTitle(QStringLiteral("Vistorb"));
  setWindowIcon(AppIcon());
  setAcceptDrops(true);
  CreateControls();
  OnInitDialog();
}

CVistorbDlg::~CVistorbDlg() { StopJob(); }

void CVistorbDlg::CreateControls() {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 20, 24, 20);
  layout->setSpacing(16);
  AddAttributeGroups(*layout);
  layout->addStretch(1);
  layout->addLayout(MakeProgressRow());
  layout->addLayout(MakeButtonRow());

  // Open first, then Set; the labels, groups, fields and bar take no focus.
  setTabOrder(openButton_, setButton_);

  aboutAction_ = new QAction(tr("&About Vistorb..."), this);
  aboutAction_->setObjectName(QStringLiteral("aboutAction"));
  progressTimer_ = new QTimer(this);
  progressTimer_->setObjectName(QStringLiteral("progressTimer"));

  connect(openButton_, &QPushButton::clicked, this, &CVistorbDlg::OnOpen);
  connect(setButton_, &QPushButton::clicked, this, &CVistorbDlg::OnSet);
  connect(aboutAction_, &QAction::triggered, this, &CVistorbDlg::OnAbout);
  connect(progressTimer_, &QTimer::timeout, this, &CVistorbDlg::OnProgressTimer);
}

void CVistorbDlg::AddAttributeGroups(QVBoxLayout& layout) {
  auto* inputGroup = new QGroupBox(tr("Input video attributes:"), this);
  inputGroup->setObjectName(QStringLiteral("inputGroup"));
  auto* outputGroup = new QGroupBox(tr("Output video attributes:"), this);
  outputGroup->setObjectName(QStringLiteral("outputGroup"));
  const std::array<QString, FIELD_ROLE_COUNT> labels = {
      tr("Name："),   tr("Path ："), tr("Size  ："), tr("Width："),
      tr("Height："), tr("Path :"),  tr("Width:"),   tr("Height:"),
  };
  auto* inputGrid = new QGridLayout(inputGroup);
  auto* outputGrid = new QGridLayout(outputGroup);
  for (std::size_t i = 0; i < FIELD_NAMES.size(); ++i) {
    const bool input = i < INPUT_FIELD_COUNT;
    QGroupBox* group = input ? inputGroup : outputGroup;
    QGridLayout* grid = input ? inputGrid : outputGrid;
    const int row = static_cast<int>(input ? i : i - INPUT_FIELD_COUNT);
    valueFields_[i] = MakeValueField(FIELD_NAMES[i], group);
    auto* label = new QLabel(labels[i], group);
    label->setObjectName(QLatin1String(FIELD_NAMES[i]) + QStringLiteral("_LABEL"));
    grid->addWidget(label, row, 0);
    grid->addWidget(valueFields_[i], row, 1);
  }

  // One label column width for both groups, so the values line up as one column.
  int labelWidth = 0;
  for (QGridLayout* grid : {inputGrid, outputGrid}) {
    for (int row = 0; row < grid->rowCount(); ++row) {
      labelWidth = std::max(labelWidth, grid->itemAtPosition(row, 0)->sizeHint().width());
    }
  }
  for (QGridLayout* grid : {inputGrid, outputGrid}) {
    grid->setColumnMinimumWidth(0, labelWidth);
    grid->setColumnStretch(1, 1);
    grid->setHorizontalSpacing(12);
    grid->setContentsMargins(24, 12, 16, 12);
  }
  layout.addWidget(inputGroup);
  layout.addWidget(outputGroup);
}

QHBoxLayout* CVistorbDlg::MakeProgressRow() {
  auto* label = new QLabel(tr("Progress："), this);
  label->setObjectName(QStringLiteral("IDC_PROGRESS_LABEL"));
  progressBar_ = new QProgressBar(this);
  progressBar_->setObjectName(QStringLiteral("IDC_PROGRESS"));
  progressBar_->setTextVisible(false);
  auto* row = new QHBoxLayout;
  row->addWidget(label);
  row->addWidget(progressBar_, 1);
  return row;
}

QHBoxLayout* CVistorbDlg::MakeButtonRow() {
  openButton_ = new QPushButton(tr("Open"), this);
  openButton_->setObjectName(QStringLiteral("openButton"));
  openButton_->setDefault(true);
  setButton_ = new QPushButton(tr("Set"), this);
  setButton_->setObjectName(QStringLiteral("setButton"));
  // Set on the left, Open on the right, evenly spaced.
  auto* row = new QHBoxLayout;
  for (QPushButton* button : {setButton_, openButton_}) {
    button->setMinimumWidth(120);
    row->addStretch(1);
    row->addWidget(button);
  }
  row->addStretch(1);
  return row;
}

void CVistorbDlg::OnInitDialog() {
  windowServices_.expectedFrameCount.store(1, std::memory_order_relaxed);
  windowServices_.framesProcessed.store(0, std::memory_order_relaxed);
  progressBar_->setRange(0, 100);
  progressBar_->setValue(0);
  settings_.Set(ConversionSettings{});
  progressTimer_->start(PROGRESS_INTERVAL_MS);
}

void CVistorbDlg::OnProgressTimer() {
  const auto position =
      ProgressPosition(windowServices_.framesProcessed.load(std::memory_order_relaxed),
                       windowServices_.expectedFrameCount.load(std::memory_order_relaxed));
  if (position) progressBar_->setValue(ShownProgress(*position));
}

void CVistorbDlg::ShowFieldText(FieldRole role, const QString& text) {
  valueFields_[static_cast<std::size_t>(role)]->SetValue(text);
}

void CVistorbDlg::EnableOpenFromPipeline(bool enabled) {
  if (enabled && job_.Running()) return;
  openButton_->setEnabled(enabled);
}

void CVistorbDlg::OnOpen() {
  windowServices_.framesProcessed.store(0, std::memory_order_relaxed);
  const QString path = fileChooser_.ChooseOpenFile(this, QString::fromLatin1(OPEN_FILE_FILTER));
  if (path.isEmpty()) return;
  OpenChosenFile(path);
}

void CVistorbDlg::OpenFile(const QString& path) {
  if (!openButton_->isEnabled()) return;
  windowServices_.framesProcessed.store(0, std::memory_order_relaxed);
  OpenChosenFile(QFileInfo(path).absoluteFilePath());
}

void CVistorbDlg::OpenFileBesideIt(const QString& path) {
  if (!openButton_->isEnabled()) return;
  windowServices_.framesProcessed.store(0, std::memory_order_relaxed);
  OpenChosenFile(QFileInfo(path).absoluteFilePath(), true);
}

void CVistorbDlg::OpenChosenFile(const QString& path, bool besideIt) {
  ShowFieldText(FieldRole::InputName, QFileInfo(path).fileName());
  ShowFieldText(FieldRole::InputPath, path);
  const std::string input = QFile::encodeName(path).toStdString();
  std::uint64_t byteCount = 0;
  {
    // Never an open that waits (a FIFO's waits for a writer): only a regular file is
    // read, and the pipeline refuses anything else the same way.
    const InputFile file(input);
    if (file.problem() == InputFile::Problem::NotRegularFile) {
      windowServices_.ShowMessageBoxNow(QFile::decodeName(
          QByteArray::fromStdString(InputProblemText(input, true, file.reason()))));
      return;
    }
    if (file.problem() == InputFile::Problem::CannotBeRead) {
      windowServices_.ShowMessageBoxNow(QStringLiteral("Cannot open %1 for reading: %2.")
                                            .arg(path, QString::fromStdString(file.reason())));
      return;
    }
    byteCount = file.size();
  }
  ShowFieldText(FieldRole::InputSize, QString::fromStdString(SizeText(byteCount)));

  // The job's output starts as the settings' path (or beside the input); the job
  // reads its settings' path again for the output attributes and for the placement.
  ConversionSettings jobSettings = settings_.Get();
  OutputDestination destination =
      besideIt ? OutputDestination::BesideTheInput(input, jobSettings.outputPath)
               : OutputDestination::FromSettings(jobSettings.outputPath);
  if (!OutputMayBeWritten(input, destination)) return;
  jobSettings.outputPath = destination.path();
  destination_ = std::move(destination);
  outputBesideInput_ = besideIt;
  jobSettings_.Set(std::move(jobSettings));
  inputVideoPath_ = input;
  openButton_->setEnabled(false);
  StartJob();
}

bool CVistorbDlg::OutputMayBeWritten(const std::string& input, OutputDestination& destination) {
  const QString shownOutput = QFile::decodeName(QByteArray::fromStdString(destination.path()));
  const DestinationCheck check = destination.Check(input);
  switch (check.verdict) {
    case DestinationCheck::Verdict::Write:
    case DestinationCheck::Verdict::CannotBeWritten:  // the job refuses it, with its reason
      return true;
    case DestinationCheck::Verdict::IsTheInput:
      windowServices_.ShowMessageBoxNow(
          QFile::decodeName(QByteArray::fromStdString(check.problemText)));
      return false;
    case DestinationCheck::Verdict::Ask:
    case DestinationCheck::Verdict::LeftAlone:
      break;
  }
  QMessageBox question(QMessageBox::Warning, ApplicationName(),
                       tr("%1 already exists.\nDo you want to replace it?").arg(shownOutput),
                       QMessageBox::Yes | QMessageBox::No, this);
  question.setObjectName(QStringLiteral("replaceQuestion"));
  question.setTextFormat(Qt::PlainText);
  question.setDefaultButton(QMessageBox::No);
  question.setEscapeButton(QMessageBox::No);
  if (question.exec() != QMessageBox::Yes) return false;
  destination.AgreeToReplace();
  return true;
}

void CVistorbDlg::StartJob() {
  // The previous job's thread has been joined (Open was off until then).
  job_.Wait();
  windowServices_.AllowJobCalls();
  jobThreadLive_ = true;
  // The callback runs on the worker as its last act; the window outlives the job.
  job_.Start(inputVideoPath_, jobEvents_, jobSettings_,
             JobOptions{.transcode = TranscodeOptionsFor(language_),
                        .destination = destination_,
                        .metadataModuleFolder = {}},
             [this](const ConversionOutcome&) {
               QMetaObject::invokeMethod(
                   this, [this] { OnJobFinished(); }, Qt::QueuedConnection);
             });
}

void CVistorbDlg::OnJobFinished() {
  // Already done when a stop has joined the thread.
  if (!jobThreadLive_) return;
  // The worker has nothing left to do but return, so joining here cannot block on
  // this thread.
  job_.Wait();
  jobThreadLive_ = false;
  openButton_->setEnabled(true);
  emit jobEnded();
}

void CVistorbDlg::OnSet() {
  Setting dialog(this, &fileChooser_);
  if (dialog.exec() != QDialog::Accepted) return;
  const std::string previousPath = settings_.Get().outputPath;
  ConversionSettings chosen{dialog.projectionMode(), dialog.compressWidth(), dialog.outputPath()};
  settings_.Set(chosen);
  // A running job takes the new values; one writing beside its input keeps doing so
  // unless a new output file was chosen.
  if (outputBesideInput_ && chosen.outputPath == previousPath) {
    chosen.outputPath = jobSettings_.Get().outputPath;
  }
  jobSettings_.Set(std::move(chosen));
}

void CVistorbDlg::OnAbout() {
  CAboutDlg about(this);
  about.exec();
}

void CVistorbDlg::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  menu.addAction(aboutAction_);
  menu.exec(event->globalPos());
}

void CVistorbDlg::dragEnterEvent(QDragEnterEvent* event) {
  if (!DroppedVideo(*event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void CVistorbDlg::dragMoveEvent(QDragMoveEvent* event) {
  if (!DroppedVideo(*event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void CVistorbDlg::dropEvent(QDropEvent* event) {
  const QString path = DroppedVideo(*event->mimeData());
  if (path.isEmpty()) return;
  event->acceptProposedAction();
  OpenFileBesideIt(path);
}

QString CVistorbDlg::DroppedVideo(const QMimeData& dropped) const {
  const QList<QUrl> urls = dropped.urls();
  if (!openButton_->isEnabled() || urls.size() != 1) return {};
  const QUrl& url = urls.front();
  if (!url.isLocalFile()) return {};
  const QString path = url.toLocalFile();
  if (!QFileInfo(path).isFile()) return {};
  const QMimeType type = QMimeDatabase().mimeTypeForFile(path);
  return type.name().startsWith(QLatin1String("video/")) ? path : QString();
}

void CVistorbDlg::reject() {
  StopJob();
  QDialog::reject();
}

void CVistorbDlg::StopJob() {
  if (!jobThreadLive_) return;
  // A dialog opened from now on would stay on the screen after the window has gone.
  setButton_->setEnabled(false);
  aboutAction_->setEnabled(false);
  // Releases a worker that waits for this thread, so the join below cannot wait
  // for it; a box of the job that is open closes when its event loop next runs.
  windowServices_.StopJobCalls();
  job_.RequestStop();
  emit jobStopping();
  job_.Wait();
  jobThreadLive_ = false;
  openButton_->setEnabled(true);
  emit jobEnded();
}

}  // namespace vistorb
