// SPDX-License-Identifier: GPL-3.0-or-later
// One conversion of one input, on a worker thread of its own: check the output
// path, transcode into a unique intermediate file beside the output, inject the
// spherical metadata into the output path, tell the outcome, remove the
// intermediate file. A photo input (InputChoice::Kind::Photo) is converted into a
// photo with its metadata in the intermediate file, which is then renamed into place.
#pragma once

#include <atomic>
#include <functional>
#include <stop_token>
#include <string>
#include <thread>

#include "services/ConversionEvents.h"
#include "services/ConversionOutcome.h"
#include "settings/ConversionSettings.h"
#include "transcode/ConvertVideo.h"

namespace vistorb {

// The job's steps, run on the calling thread: the output path checked (a path
// that cannot be written, or where something that is not a regular file lies,
// refuses the job before any work, with the reason acknowledged), a unique hidden
// intermediate file in the output's folder, the transcode into it (TranscodeEnded
// follows it, whatever happened), the injection into the output path (read from the
// settings after the transcode, and checked again; only after a transcode that
// succeeded), the outcome (Ended), removal of the intermediate file. Returns the
// outcome once the intermediate file is removed. An existing regular file at the
// output path is replaced: asking first is the front end's part.
//
// Anything thrown inside the conversion ends it here as a failure: the reason goes
// to the log as a detail, nothing is left behind. So that nothing is thrown beyond
// reach, the first job makes the image library run its loops on the calling
// thread, for the whole process.
//
// A stop request ends the job quietly, as cancelled: no injection, nothing to
// acknowledge, the intermediate file removed. A stop that arrives during the
// injection lets the module finish (the output path then holds a complete file or
// none) and ends as cancelled too.
ConversionOutcome RunConversionJob(const std::string& inputVideoPath, ConversionEvents& events,
                                   const SharedSettings& settings,
                                   const TranscodeOptions& options = {}, std::stop_token stop = {});

// Owns the worker thread of at most one job. Destruction asks a running job to
// stop and waits for it. Start, RequestStop, Wait and destruction belong to the
// owner's thread; Running may be asked from any thread.
class ConversionJob {
 public:
  // Called on the worker thread as its last act, with the outcome. It must not call
  // Start or Wait of its own job (the worker cannot join itself).
  using FinishedCallback = std::function<void(const ConversionOutcome&)>;

  ConversionJob() = default;
  ConversionJob(const ConversionJob&) = delete;
  ConversionJob& operator=(const ConversionJob&) = delete;
  ~ConversionJob();

  // Starts a job; a previous one must have finished (its thread is joined here, so
  // a job still running is waited for). The events and settings must outlive it.
  void Start(std::string inputVideoPath, ConversionEvents& events, const SharedSettings& settings,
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
