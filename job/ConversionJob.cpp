#include "job/ConversionJob.h"

#include <algorithm>

#include "job/IntermediateFile.h"
#include "metadata/InjectMetadata.h"

namespace vistorb {
namespace {

constexpr const char* kCompletedText = "completed!";
constexpr const char* kSaveFailedText = "save fail !";

// The metadata step's reason for the user, its report for the log.
void ShowInjectFailure(WindowServices& window, const InjectResult& injected) {
  if (injected.reason.empty()) return;
  window.ShowMessageBox(injected.reason);
  std::size_t start = 0;
  while (start < injected.detail.size()) {
    const std::size_t end = std::min(injected.detail.find('\n', start), injected.detail.size());
    window.Log(WindowServices::LogLevel::Detail, injected.detail.substr(start, end - start));
    start = end + 1;
  }
}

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
  // from an incomplete file.
  const InjectResult injected =
      transcode == TranscodeResult::Succeeded
          ? InjectMetadata(intermediate->path(), settings.Get().outputPath)
          : InjectResult{};
  // A stop that arrives while the module runs lets it finish (it renames a
  // complete output into place or leaves none); the job then ends quietly.
  if (stop.stop_requested()) return JobOutcome::Cancelled;

  if (!injected.ok) ShowInjectFailure(window, injected);
  window.ShowMessageBox(injected.ok ? kCompletedText : kSaveFailedText);
  return injected.ok ? JobOutcome::Completed : JobOutcome::SaveFailed;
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
