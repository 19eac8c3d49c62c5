// SPDX-License-Identifier: GPL-3.0-or-later
// A conversion's events on the command line, one instance per input, every line
// "INPUT: TEXT" on standard error: what must be acknowledged, at once (the job never
// waits for a user), and the outcome ("INPUT: completed!", kept back when quiet, or
// "INPUT: save fail !"), after what a completed video lacks ("INPUT: OUTPUT: 66 of
// 150 pictures: the input ends early"); the log's notes, and its details only when
// verbose; the input and output attributes ("INPUT: input 1920 x 1080", "INPUT:
// output 3768 x 1800, PATH") when verbose. The progress counts are kept for the main
// thread's display.
//
// Threads: the job's worker reports the events; the counts are read by the main
// thread at any time.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "cli/Console.h"
#include "cli/LibraryLog.h"
#include "services/ConversionEvents.h"

namespace vistorb::cli {

class ConsoleJobEvents : public ConversionEvents {
 public:
  // onTranscodeEnded runs on the worker when the transcode has ended, before the
  // outcome is shown; it may be empty.
  ConsoleJobEvents(Console& console, Verbosity verbosity, std::string inputPath,
                   std::function<void()> onTranscodeEnded = {})
      : console_(console),
        verbosity_(verbosity),
        inputPath_(std::move(inputPath)),
        onTranscodeEnded_(std::move(onTranscodeEnded)) {}

  void InputAttributesKnown(const InputAttributes& input) override;
  void OutputAttributesKnown(const OutputAttributes& output) override;
  void OutputPlacedElsewhere(const std::string& path) override;
  void ProgressChanged(const ProgressCounts& counts) override;
  void Note(NoteLevel level, const std::string& line) override;
  void Acknowledge(const std::string& text) override;
  // In the command line's words: "IN: a 45232 x 21596 canvas needs about 7.1 GB,
  // 3.0 GB available; --max-width 8192 needs 0.4 GB".
  void DoesNotFit(const CanvasTooLarge& facts, const std::string& text) override;
  void WideH264CanvasNoted(const WideH264Canvas& facts, const std::string& text) override;
  void TranscodeEnded() override;
  void Ended(const ConversionOutcome& outcome) override;

  // Any thread.
  ProgressCounts progress() const {
    return {.framesProcessed = framesProcessed_.load(std::memory_order_relaxed),
            .expectedFrameCount = expectedFrameCount_.load(std::memory_order_relaxed)};
  }

 private:
  bool Verbose() const { return verbosity_ == Verbosity::Verbose; }

  Console& console_;
  const Verbosity verbosity_;
  const std::string inputPath_;
  const std::function<void()> onTranscodeEnded_;
  std::string outputPath_;  // where the video is, once known; worker thread only
  std::atomic<std::int32_t> framesProcessed_{0};
  std::atomic<std::int32_t> expectedFrameCount_{1};
};

}  // namespace vistorb::cli
