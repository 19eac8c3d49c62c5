// SPDX-License-Identifier: GPL-3.0-or-later
// What every part of one conversion shares: the events it reports through, its
// progress counts, the stop token and the I/O interrupt made from it, and the rule
// that a stopped conversion shows no message.
//
// Threads: made on the job's worker thread. Stopped() and the interrupt may be
// called from any thread; Report() only from the worker thread.
#pragma once

#include <cstdint>
#include <stop_token>
#include <string>

extern "C" {
#include <libavformat/avio.h>
}

#include "services/ConversionEvents.h"

namespace vistorb {

// The library's text for an error code.
std::string ErrorText(int error);

// The conversion's progress: the one place where its counts are kept and reset.
// Every change is reported. Reading side only.
class ConversionProgress {
 public:
  explicit ConversionProgress(ConversionEvents& events) : events_(events) {}

  // Both counts from zero: nothing of a previous conversion is reused.
  void Begin();
  void Expect(std::int32_t frameCount);
  // One more video packet taken up, whether or not it yields a picture.
  void CountFrame();

 private:
  ConversionEvents& events_;
  ProgressCounts counts_;
};

class ConversionContext {
 public:
  ConversionContext(ConversionEvents& events, std::stop_token stop);
  // The interrupt points at the token, so the context stays where it was made.
  ConversionContext(const ConversionContext&) = delete;
  ConversionContext& operator=(const ConversionContext&) = delete;

  ConversionEvents& events() const { return events_; }
  ConversionProgress& progress() { return progress_; }
  const std::stop_token& stop() const { return stop_; }
  bool Stopped() const { return stop_.stop_requested(); }
  // Ends blocking FFmpeg I/O once the stop is requested.
  const AVIOInterruptCB& interrupt() const { return interrupt_; }

  // A message to acknowledge, unless stopped: whatever failed then, failed because of
  // the stop. The first one is kept as the conversion's reason.
  void Report(const std::string& text);
  const std::string& firstReport() const { return firstReport_; }
  void Note(ConversionEvents::NoteLevel level, const std::string& line) const {
    events_.Note(level, line);
  }
  // A stop that shows the user no message (the window's "save fail !" stands alone)
  // still says why in a note: what could not be done, and the library's reason.
  void NoteSilentStop(const std::string& what, int error) const {
    Note(ConversionEvents::NoteLevel::Note, what + ": " + ErrorText(error));
  }

 private:
  static int Interrupted(void* stopToken);

  ConversionEvents& events_;
  ConversionProgress progress_;
  const std::stop_token stop_;
  std::string firstReport_;
  AVIOInterruptCB interrupt_{};
};

}  // namespace vistorb
