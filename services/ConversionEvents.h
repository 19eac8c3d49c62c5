// SPDX-License-Identifier: GPL-3.0-or-later
// What a conversion tells whoever started it, as typed events: what it found out
// about the input and the output, how far it is, a line for the log, a message the
// user must acknowledge, the end of the transcode and the job's outcome. Each front
// end turns them into its own form (the window's fields, boxes and Open button; the
// command line's lines and exit status); the core never names a window operation.
//
// Threads: every call comes from the job's worker thread, in the order the work
// happens. Acknowledge blocks until the user has acknowledged the message, or
// returns at once once the job's stop has been requested; the others return at once.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "services/ConversionOutcome.h"

namespace vistorb {

struct InputAttributes {
  int width = 0;
  int height = 0;
};

struct OutputAttributes {
  int width = 0;
  int height = 0;
  std::string path;  // the output path (bytes) as the settings hold it now
};

struct ProgressCounts {
  std::int32_t framesProcessed = 0;
  // An estimate; 0 from the start of a conversion until the output is set up, and
  // 1 or less whenever it is not known.
  std::int32_t expectedFrameCount = 1;
};

class ConversionEvents {
 public:
  virtual ~ConversionEvents() = default;

  // Once per conversion, with the first picture decoded.
  virtual void InputAttributesKnown(const InputAttributes& input) = 0;
  // Once per conversion, when the engine is kept.
  virtual void OutputAttributesKnown(const OutputAttributes& output) = 0;
  // The video went to another path than the output attributes told: a file had
  // appeared there during the conversion, and is kept. The default does nothing.
  virtual void OutputPlacedElsewhere(const std::string& path) { (void)path; }
  // Whenever a count changes; a conversion starts from zero.
  virtual void ProgressChanged(const ProgressCounts& counts) = 0;

  // A line for the log, never a message to acknowledge. Notes are for the user too (a
  // stream left out, say); details are for a developer (a library's own report) and a
  // front end may keep them back. line has no newline. The default writes to standard
  // error.
  enum class NoteLevel { Note, Detail };
  virtual void Note(NoteLevel level, const std::string& line) {
    (void)level;
    std::fprintf(stderr, "%s\n", line.c_str());
  }

  // A message the user must acknowledge (a failure and its reason, a count of lost
  // pictures). Text as shown; it may end in a line feed of its own.
  virtual void Acknowledge(const std::string& text) = 0;

  // The transcode's parts are released: another conversion may start. Once per job,
  // before the outcome, whatever happened.
  virtual void TranscodeEnded() = 0;
  // The job's outcome, once, last, once its work folder (with the intermediate
  // file) has been removed.
  virtual void Ended(const ConversionOutcome& outcome) = 0;
};

}  // namespace vistorb
