// SPDX-License-Identifier: GPL-3.0-or-later
// One conversion of one input, on a worker thread of its own: check the output
// path, transcode into a work folder beside the output, inject the spherical
// metadata, rename the video into place, remove the work folder, tell the outcome.
// A destination that is a photo (a photo input) is converted into a photo with its
// metadata in the work folder, which is then renamed into place the same way.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>
#include <thread>

#include "conversion/ConvertVideo.h"
#include "input/OpenedInput.h"
#include "job/OutputDestination.h"
#include "services/ConversionEvents.h"
#include "services/ConversionOutcome.h"
#include "settings/ConversionSettings.h"

namespace vistorb {

// What a job is asked beyond the settings.
struct JobOptions {
  TranscodeOptions transcode;
  // Where the output goes, what it is, and whether a file there may be replaced
  // (-y, the window's Yes): only at the path agreed to. A file at any other output
  // path, or one that appears only during the conversion, is kept, and the output
  // goes to the next free name beside it. By default the settings' path, a video,
  // nothing replaced.
  OutputDestination destination;
  // Where the metadata module is loaded from; empty: the folder installed beside the
  // program, the only one a program of ours uses.
  std::filesystem::path metadataModuleFolder;
  // The input as its probe opened it, which a video's conversion takes; empty: the
  // conversion opens it.
  InputHandover opened;
};

// The job's steps, run on the calling thread: the destination's path checked (a
// path that cannot be written, or where something that is not a regular file lies,
// refuses the job before any work, with the reason acknowledged), a work folder
// beside the output (WorkFolder), the transcode into its work file (TranscodeEnded
// follows it, whatever happened), the injection into a file in the work folder (only
// after a transcode that succeeded; made ready during the transcode when the
// conversion has the machine alone; the path for the placement is the destination's,
// for the window the settings' read after the transcode, and checked again), the
// video renamed into place (PlaceOutput: a file there is replaced only as the
// destination allows; when the video goes beside it, that is acknowledged and the
// output attributes are told again with its path), the outcome (Ended). The work folder, with the
// intermediate file, is removed as soon as the output is in place or the conversion has failed:
// before anything after the transcode is acknowledged, and before the outcome is told.
//
// Anything thrown inside the conversion ends it here as a failure: the reason goes
// to the log as a detail, nothing is left behind. So that nothing is thrown beyond
// reach, the first job makes the image loops, ours and the image library's, run on a
// pool of ours (ImageLoopThreads, as many threads as its thread plan gives the image
// loops), for the whole process and every job at once: a loop runs on its calling
// thread and the pool's threads, and what a loop body throws reaches the calling
// thread once the loop has ended.
//
// A stop request ends the job quietly, as cancelled: no injection, nothing to
// acknowledge, the work folder removed. A stop that arrives during the injection
// lets the module finish and the video go into place (the output path then holds a
// complete file, never a part of one); the job then ends as cancelled too, with a
// note that says so ("OUTPUT was replaced before the stop").
ConversionOutcome RunConversionJob(const std::string& inputVideoPath, ConversionEvents& events,
                                   const SharedSettings& settings, const JobOptions& options = {},
                                   std::stop_token stop = {});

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
             JobOptions options = {}, FinishedCallback onFinished = {});
  // True from Start until the worker has run its finished callback.
  bool Running() const;
  void RequestStop();
  void Wait();

 private:
  std::jthread worker_;
  std::atomic<bool> running_{false};
};

}  // namespace vistorb
