#include "job/ConversionJob.h"

#include "job/IntermediateFile.h"
#include "metadata/InjectMetadata.h"

namespace vistorb {
namespace {

constexpr const char* kCompletedText = "completed!";
constexpr const char* kSaveFailedText = "save fail !";

}  // namespace

JobOutcome RunConversionJob(const std::string& inputVideoPath, WindowServices& window,
                            const SharedSettings& settings, const TranscodeOptions& options,
                            std::stop_token stop) {
  // Removed when this scope ends, after the outcome box has been dismissed.
  const std::optional<IntermediateFile> intermediate = IntermediateFile::Create();
  if (!intermediate) {
    // The pipeline never ran, so the Open button is given back here.
    window.EnableOpenButton(true);
    window.ShowMessageBox(kSaveFailedText);
    return JobOutcome::SaveFailed;
  }

  const TranscodeResult transcode =
      ConvertVideo(inputVideoPath, intermediate->path(), window, settings, options, stop);
  if (transcode == TranscodeResult::Cancelled || stop.stop_requested()) {
    return JobOutcome::Cancelled;
  }

  // A failed transcode leaves nothing worth injecting: the output is never written
  // from an incomplete file. Pictures lost on the input side leave a complete one.
  const bool complete = transcode == TranscodeResult::Succeeded ||
                        transcode == TranscodeResult::SucceededWithLostFrames;
  const bool injected = complete && InjectMetadata(intermediate->path(), settings.Get().outputPath);
  // A stop that arrives while the module runs lets it finish (it renames a
  // complete output into place or leaves none); the job then ends quietly.
  if (stop.stop_requested()) return JobOutcome::Cancelled;

  window.ShowMessageBox(injected ? kCompletedText : kSaveFailedText);
  return injected ? JobOutcome::Completed : JobOutcome::SaveFailed;
}

ConversionJob::~ConversionJob() {
  RequestStop();
  Wait();
}

void ConversionJob::Start(std::string inputVideoPath, WindowServices& window,
                          const SharedSettings& settings, TranscodeOptions options,
                          FinishedCallback onFinished) {
  Wait();
  running_.store(true);
  worker_ = std::jthread([this, inputVideoPath = std::move(inputVideoPath), &window, &settings,
                          options, onFinished = std::move(onFinished)](std::stop_token stop) {
    const JobOutcome outcome = RunConversionJob(inputVideoPath, window, settings, options, stop);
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
