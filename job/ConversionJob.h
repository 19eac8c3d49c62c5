// One conversion of one input, on a worker thread of its own: transcode into a
// unique intermediate file, inject the spherical metadata into the output path,
// tell the outcome, remove the intermediate file.
#pragma once

#include <atomic>
#include <functional>
#include <stop_token>
#include <string>
#include <thread>

#include "job/WindowServices.h"
#include "settings/ConversionSettings.h"
#include "transcode/ConvertVideo.h"

namespace vistorb {

enum class JobOutcome {
  Completed,   // "completed!" was shown
  SaveFailed,  // "save fail !" was shown
  Cancelled,   // stop was requested: no outcome box, nothing left behind
};

// The job's steps, run on the calling thread. Returns once the outcome box has been
// dismissed and the intermediate file removed.
JobOutcome RunConversionJob(const std::string& inputVideoPath, WindowServices& window,
                            const SharedSettings& settings, const TranscodeOptions& options = {},
                            std::stop_token stop = {});

// Owns the worker thread of at most one job. Destruction asks a running job to
// stop and waits for it.
class ConversionJob {
 public:
  // Called on the worker thread as its last act, with the outcome.
  using FinishedCallback = std::function<void(JobOutcome)>;

  ConversionJob() = default;
  ConversionJob(const ConversionJob&) = delete;
  ConversionJob& operator=(const ConversionJob&) = delete;
  ~ConversionJob();

  // Starts a job; a previous one must have finished (its thread is joined here).
  void Start(std::string inputVideoPath, WindowServices& window, const SharedSettings& settings,
             TranscodeOptions options = {}, FinishedCallback onFinished = {});
  // True from Start until the worker has run its finished callback.
  bool Running() const;
  void RequestStop();
  void Wait();

 private:
  std::jthread worker_;
  std::atomic<bool> running_{false};
};

}  // namespace vistorb
