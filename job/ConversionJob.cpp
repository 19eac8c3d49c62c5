// SPDX-License-Identifier: GPL-3.0-or-later
#include "job/ConversionJob.h"

#include <algorithm>
#include <exception>
#include <list>
#include <optional>
#include <utility>

#include "job/ImageLoopThreads.h"
#include "job/OutputPath.h"
#include "job/OutputPlacement.h"
#include "job/WorkFolder.h"
#include "metadata/InjectMetadata.h"
#include "photo/ConvertPhoto.h"
#include "plan/ThreadPlan.h"

namespace vistorb {
namespace {

using Kind = ConversionOutcome::Kind;

constexpr const char* kShortMetadataOutputReason =
    "the metadata step left it shorter than the video or wrote none";

// The job's side of the events: the end of the transcode told once, whichever way
// the job goes, the work folders removed before anything after the work waits for
// the user, and the outcome told and returned.
class JobReport {
 public:
  explicit JobReport(ConversionEvents& events) : events_(events) {}

  ConversionEvents& events() { return events_; }

  // Held until the work is over: the output placed, or the conversion failed.
  const WorkFolder& Hold(WorkFolder folder) { return workFolders_.emplace_back(std::move(folder)); }

  void TranscodeEnded() {
    if (transcodeEnded_) return;
    transcodeEnded_ = true;
    events_.TranscodeEnded();
  }

  // After the work: the work folders, intermediate and all, are gone before the
  // user is asked to acknowledge anything, so that no second copy of the output
  // waits on the disk for a box (nor stays there if the program is killed then).
  void AcknowledgeAfterTheWork(const std::string& text) {
    workFolders_.clear();
    events_.Acknowledge(text);
  }

  ConversionOutcome End(ConversionOutcome outcome) {
    TranscodeEnded();
    workFolders_.clear();
    events_.Ended(outcome);
    return outcome;
  }

  // A reason to acknowledge, then the outcome that carries it.
  ConversionOutcome EndWith(Kind kind, const std::string& reason) {
    TranscodeEnded();
    AcknowledgeAfterTheWork(reason);
    return End(ConversionOutcome::Of(kind, reason));
  }

 private:
  ConversionEvents& events_;
  bool transcodeEnded_ = false;
  std::list<WorkFolder> workFolders_;  // a list: what Hold returns stays where it is
};

// The metadata step's reason for the user, its report for the log.
void ShowInjectFailure(JobReport& report, const InjectResult& injected) {
  if (injected.reason.empty()) return;
  ConversionEvents& events = report.events();
  report.AcknowledgeAfterTheWork(injected.reason);
  std::size_t start = 0;
  while (start < injected.detail.size()) {
    const std::size_t end = std::min(injected.detail.find('\n', start), injected.detail.size());
    events.Note(ConversionEvents::NoteLevel::Detail, injected.detail.substr(start, end - start));
    start = end + 1;
  }
}

// The metadata module names the file it writes; the user knows it by the output's
// name, not by the destination's in the work folder.
std::string InTermsOfTheOutput(std::string text, const std::string& destination,
                               const std::string& outputPath) {
  for (std::size_t found = text.find(destination); found != std::string::npos;
       found = text.find(destination, found + outputPath.size())) {
    text.replace(found, destination.size(), outputPath);
  }
  return text;
}

// A photo carries its metadata already, and a flat view is no sphere: the
// conversion's own file is put in place.
bool PlacedAsMade(const JobOptions& options) {
  return options.destination.IsPhoto() ||
         options.transcode.unwarp.view.kind == ViewChoice::Kind::Flat;
}

std::filesystem::path MetadataModuleFolder(const JobOptions& options) {
  return options.metadataModuleFolder.empty() ? FindMetadataModuleFolder()
                                              : options.metadataModuleFolder;
}

// After a transcode that succeeded: the spherical metadata written into a file in a
// work folder beside the final output (by the injection made ready during the
// transcode, if one was), and the video renamed into place.
ConversionOutcome InjectAndPlace(const std::string& inputVideoPath, JobReport& report,
                                 const SharedSettings& settings, const JobOptions& options,
                                 const TranscodeEnd& transcode, const WorkFolder& work,
                                 const std::string& workFolderParent,
                                 std::optional<MetadataInjection>& injection,
                                 std::stop_token stop) {
  // The window's output path is read again for the injection (Set may have changed
  // it meanwhile), and every path is checked again: the file system may have changed.
  const OutputDestination& destination = options.destination;
  const std::string finalPath = destination.PathForThePlacement(settings);
  const std::string workFile = work.PathOf(destination.WorkFileName());
  const OutputCheck finalOutput = CheckOutputPath(finalPath, inputVideoPath);
  if (!finalOutput.Writable()) {
    return report.EndWith(Kind::Failed, OutputProblemText(finalPath, finalOutput));
  }
  // The video is renamed into place, so it is made on the final output's file system.
  const bool sameFolder = finalOutput.targetFolder == workFolderParent;
  std::string reason;
  std::optional<WorkFolder> otherFolder =
      sameFolder ? std::nullopt : WorkFolder::Create(finalOutput.targetFolder, reason);
  if (!sameFolder && !otherFolder) {
    return report.EndWith(Kind::Failed, CannotBeWrittenText(finalPath, reason));
  }
  const WorkFolder& destinationFolder = otherFolder ? report.Hold(std::move(*otherFolder)) : work;
  const bool photo = destination.IsPhoto();
  const bool asMade = PlacedAsMade(options);
  const std::string finished =
      asMade ? workFile
             : destinationFolder.PathOf(
                   std::filesystem::path(finalOutput.targetPath).filename().string());

  InjectResult injected;
  injected.ok = true;
  if (!asMade) {
    if (!injection) injection.emplace(MetadataModuleFolder(options));
    injected = injection->Inject(workFile, finished);
  }
  // A stop that arrives while the module runs lets it finish: the finished video is
  // still put in place, and the stop is told after that.
  if (!injected.ok) {
    if (stop.stop_requested()) return report.End(ConversionOutcome::Of(Kind::Cancelled));
    // A write the system refused, in the form every such failure takes.
    if (!injected.systemReason.empty() &&
        (injected.systemErrorPath.empty() || injected.systemErrorPath == finished)) {
      injected.reason = CannotBeWrittenText(finalPath, injected.systemReason);
    }
    injected.reason = InTermsOfTheOutput(injected.reason, finished, finalPath);
    injected.detail = InTermsOfTheOutput(injected.detail, finished, finalPath);
    ShowInjectFailure(report, injected);
    return report.End(ConversionOutcome::Of(Kind::Failed, injected.reason));
  }

  // A module that returned without writing its whole output has still failed: it
  // only adds boxes to the video.
  if (!asMade) {
    std::error_code writtenError;
    std::error_code videoError;
    const std::uintmax_t written = std::filesystem::file_size(finished, writtenError);
    const std::uintmax_t video = std::filesystem::file_size(workFile, videoError);
    if (writtenError || videoError || written < video) {
      return report.EndWith(Kind::Failed,
                            CannotBeWrittenText(finalPath, kShortMetadataOutputReason));
    }
  }

  // Written through a symbolic link: the link stays, its target gets the video.
  const Placement placement =
      PlaceOutput(finished, finalOutput.targetPath, destination.Replaces(finalPath));
  if (!placement.placed) {
    return report.EndWith(Kind::Failed, CannotBeWrittenText(placement.path, placement.reason));
  }
  if (placement.path != finalOutput.targetPath) {
    // Said where the output is shown, and once to acknowledge.
    report.events().OutputPlacedElsewhere(placement.path);
    report.AcknowledgeAfterTheWork(KeptBesideText(finalPath, placement.path, photo));
  }
  if (stop.stop_requested()) {
    report.events().Note(ConversionEvents::NoteLevel::Note,
                         InPlaceBeforeStopText(placement.path, placement.replaced));
    return report.End(ConversionOutcome::Of(Kind::Cancelled));
  }
  ConversionOutcome completed = transcode.lostPictures > 0
                                    ? ConversionOutcome::WithLostPictures(transcode.lostPictures)
                                    : ConversionOutcome::Of(Kind::Completed);
  completed.pictures = transcode.pictures;
  return report.End(std::move(completed));
}

ConversionOutcome RunSteps(const std::string& inputVideoPath, JobReport& report,
                           const SharedSettings& settings, const JobOptions& options,
                           const ThreadPlan& threads, std::stop_token stop) {
  // Refused before any work, with the reason: nothing that is not a regular file
  // is replaced, and an output that cannot be written is not found out only after
  // the whole transcode.
  const OutputDestination& destination = options.destination;
  const std::string outputPath = destination.PathAtTheStart(settings);
  const OutputCheck output = CheckOutputPath(outputPath, inputVideoPath);
  if (!output.Writable())
    return report.EndWith(Kind::Refused, OutputProblemText(outputPath, output));
  // Removed by the report once the work is over, before the outcome is told; also
  // when an exception leaves the job.
  std::string reason;
  std::optional<WorkFolder> created = WorkFolder::Create(output.targetFolder, reason);
  if (!created) return report.EndWith(Kind::Refused, CannotBeWrittenText(outputPath, reason));
  const WorkFolder& work = report.Hold(std::move(*created));

  // A photo becomes a photo, with its metadata written by the conversion itself, in
  // the format the destination decided.
  TranscodeOptions request = options.transcode;
  destination.StateIn(request);
  const std::string workFile = work.PathOf(destination.WorkFileName());
  // A conversion that has the machine alone makes its metadata step ready while it
  // transcodes; conversions that share it leave the interpreter to the one that ends.
  std::optional<MetadataInjection> injection;
  if (!PlacedAsMade(options) && threads.conversionsAtOnce == 1) {
    injection.emplace(MetadataModuleFolder(options));
  }
  const TranscodeEnd transcode =
      destination.IsPhoto()
          ? ConvertPhoto(inputVideoPath, workFile, report.events(), settings, request, stop)
          : ConvertVideo(inputVideoPath, workFile, report.events(), settings, request, stop,
                         options.opened);
  report.TranscodeEnded();
  if (transcode.result == TranscodeResult::Cancelled || stop.stop_requested()) {
    return report.End(ConversionOutcome::Of(Kind::Cancelled));
  }
  // A failed transcode leaves nothing worth injecting: the output is never written
  // from an incomplete file. Pictures lost on the input side leave a complete one.
  if (transcode.result != TranscodeResult::Succeeded &&
      transcode.result != TranscodeResult::SucceededWithLostFrames) {
    return report.End(ConversionOutcome::Of(Kind::Failed, transcode.reason));
  }
  return InjectAndPlace(inputVideoPath, report, settings, options, transcode, work,
                        output.targetFolder, injection, stop);
}

// What the exception says, for the log; anything thrown that is no std::exception
// has nothing to say.
std::string ExceptionText(const std::exception_ptr& thrown) {
  try {
    std::rethrow_exception(thrown);
  } catch (const std::exception& error) {
    return error.what();
  } catch (...) {
    return "an exception of unknown type";
  }
}

}  // namespace

ConversionOutcome RunConversionJob(const std::string& inputVideoPath, ConversionEvents& events,
                                   const SharedSettings& settings, const JobOptions& options,
                                   std::stop_token stop) {
  JobReport report(events);
  try {
    const ThreadPlan threads = PlanThreads(options.transcode);
    UseImageLoopThreads(threads.imageLoopThreads);
    return RunSteps(inputVideoPath, report, settings, options, threads, stop);
  } catch (...) {
    // The job's boundary: memory that ran out (std::bad_alloc, the image library's
    // cv::Exception), a thread that could not start (std::system_error) end this
    // conversion as a failure and never the program. Unwinding has released the
    // pipeline; the report removes the work folder before the outcome is told.
    const std::string reason =
        "conversion ended by an exception: " + ExceptionText(std::current_exception());
    events.Note(ConversionEvents::NoteLevel::Detail, reason);
    if (stop.stop_requested()) return report.End(ConversionOutcome::Of(Kind::Cancelled));
    return report.End(ConversionOutcome::Of(Kind::Failed, reason));
  }
}

ConversionJob::~ConversionJob() {
  RequestStop();
  Wait();
}

void ConversionJob::Start(std::string inputVideoPath, ConversionEvents& events,
                          const SharedSettings& settings, JobOptions options,
                          FinishedCallback onFinished) {
  Wait();
  running_.store(true);
  worker_ = std::jthread([this, inputVideoPath = std::move(inputVideoPath), &events, &settings,
                          options, onFinished = std::move(onFinished)](std::stop_token stop) {
    ConversionOutcome outcome;
    try {
      outcome = RunConversionJob(inputVideoPath, events, settings, options, stop);
    } catch (...) {
      // Only the failure report itself can have thrown (a window that could not
      // show its box): the job has failed, and its thread still ends in order.
      outcome = ConversionOutcome::Of(Kind::Failed);
    }
    if (onFinished) onFinished(outcome);
    running_.store(false);
  });
}

bool ConversionJob::Running() const { return running_.load(); }

void ConversionJob::RequestStop() { worker_.request_stop(); }

void ConversionJob::Wait() {
  if (worker_.joinable()) worker_.join();
}

}  // namespace vistorb
