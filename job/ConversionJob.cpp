// SPDX-License-Identifier: GPL-3.0-or-later
#include "job/ConversionJob.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <opencv2/core/utility.hpp>

#include "job/IntermediateFile.h"
#include "job/OutputPath.h"
#include "job/PhotoOutput.h"
#include "metadata/InjectMetadata.h"
#include "photo/ConvertPhoto.h"

namespace vistorb {
namespace {

using Kind = ConversionOutcome::Kind;

// The job's side of the events: the end of the transcode told once, whichever way
// the job goes, and the outcome told and returned.
class JobReport {
 public:
  explicit JobReport(ConversionEvents& events) : events_(events) {}

  ConversionEvents& events() { return events_; }

  void TranscodeEnded() {
    if (transcodeEnded_) return;
    transcodeEnded_ = true;
    events_.TranscodeEnded();
  }

  ConversionOutcome End(ConversionOutcome outcome) {
    TranscodeEnded();
    events_.Ended(outcome);
    return outcome;
  }

  // A reason to acknowledge, then the outcome that carries it.
  ConversionOutcome EndWith(Kind kind, const std::string& reason) {
    TranscodeEnded();
    events_.Acknowledge(reason);
    return End(ConversionOutcome::Of(kind, reason));
  }

 private:
  ConversionEvents& events_;
  bool transcodeEnded_ = false;
};

// The metadata step's reason for the user, its report for the log.
void ShowInjectFailure(ConversionEvents& events, const InjectResult& injected) {
  if (injected.reason.empty()) return;
  events.Acknowledge(injected.reason);
  std::size_t start = 0;
  while (start < injected.detail.size()) {
    const std::size_t end = std::min(injected.detail.find('\n', start), injected.detail.size());
    events.Note(ConversionEvents::NoteLevel::Detail, injected.detail.substr(start, end - start));
    start = end + 1;
  }
}

InjectResult PlacedPhoto(const std::string& intermediatePath, const std::string& outputPath) {
  InjectResult placed;
  placed.reason = PlacePhoto(intermediatePath, outputPath);
  placed.ok = placed.reason.empty();
  return placed;
}

ConversionOutcome RunSteps(const std::string& inputVideoPath, JobReport& report,
                           const SharedSettings& settings, const TranscodeOptions& options,
                           std::stop_token stop) {
  // Refused before any work, with the reason: nothing that is not a regular file
  // is replaced, and an output that cannot be written is not found out only after
  // the whole transcode.
  const std::string outputPath = settings.Get().outputPath;
  const OutputCheck output = CheckOutputPath(outputPath, inputVideoPath);
  if (!output.Writable())
    return report.EndWith(Kind::Refused, OutputProblemText(outputPath, output));
  // Removed when this scope ends (after the outcome has been told), also when an
  // exception leaves it.
  std::string reason;
  const std::optional<IntermediateFile> intermediate =
      IntermediateFile::Create(output.targetFolder, reason);
  if (!intermediate) {
    return report.EndWith(Kind::Refused, CannotBeWrittenText(outputPath, reason));
  }

  // A photo becomes a photo, with its metadata written by the conversion itself.
  const bool photo = options.input.kind == InputChoice::Kind::Photo;
  const TranscodeEnd transcode = photo ? ConvertPhoto(inputVideoPath, intermediate->path(),
                                                      report.events(), settings, options, stop)
                                       : ConvertVideo(inputVideoPath, intermediate->path(),
                                                      report.events(), settings, options, stop);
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

  // The output path is read again for the injection (Set may have changed it
  // meanwhile), and checked again: the file system may have changed too.
  const std::string finalPath = settings.Get().outputPath;
  const OutputCheck finalOutput = CheckOutputPath(finalPath, inputVideoPath);
  if (!finalOutput.Writable()) {
    return report.EndWith(Kind::Failed, OutputProblemText(finalPath, finalOutput));
  }
  // Written through a symbolic link: the link stays, its target gets the video.
  const InjectResult injected = photo
                                    ? PlacedPhoto(intermediate->path(), finalOutput.targetPath)
                                    : InjectMetadata(intermediate->path(), finalOutput.targetPath);
  // A stop that arrives while the module runs lets it finish (it renames a
  // complete output into place or leaves none); the job then ends quietly.
  if (stop.stop_requested()) return report.End(ConversionOutcome::Of(Kind::Cancelled));

  if (!injected.ok) {
    ShowInjectFailure(report.events(), injected);
    return report.End(ConversionOutcome::Of(Kind::Failed, injected.reason));
  }
  if (transcode.lostPictures > 0) {
    return report.End(ConversionOutcome::WithLostPictures(transcode.lostPictures));
  }
  return report.End(ConversionOutcome::Of(Kind::Completed));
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

// The image library's parallel loops run their bodies on a pool of threads of
// their own, started as it sees fit: a thread that cannot start there (memory
// running out) throws on a thread no boundary of ours can reach, and ends the
// process. Its loops therefore run on the job's thread, where whatever they throw
// ends only the conversion. The encoder keeps its own threads, which fail as
// errors, and the pipeline overlaps reading and writing on threads of its own.
void KeepImageLibraryOnTheJobsThread() {
  static std::once_flag once;
  std::call_once(once, [] { cv::setNumThreads(1); });
}

}  // namespace

ConversionOutcome RunConversionJob(const std::string& inputVideoPath, ConversionEvents& events,
                                   const SharedSettings& settings, const TranscodeOptions& options,
                                   std::stop_token stop) {
  JobReport report(events);
  try {
    KeepImageLibraryOnTheJobsThread();
    return RunSteps(inputVideoPath, report, settings, options, stop);
  } catch (...) {
    // The job's boundary: memory that ran out (std::bad_alloc, the image library's
    // cv::Exception), a thread that could not start (std::system_error) end this
    // conversion as a failure and never the program. Unwinding has already removed
    // the intermediate file and released the pipeline.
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
                          const SharedSettings& settings, TranscodeOptions options,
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
