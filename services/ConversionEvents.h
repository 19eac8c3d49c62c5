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

// A conversion refused before its work because what it would make does not fit: in
// the memory it may take, in what its output's format holds, or the input's picture
// in what the decoder reads. The facts; each front end words them (and the option
// that makes the canvas smaller is its own).
struct CanvasTooLarge {
  enum class Limit { Memory, OutputFormat, Picture };
  Limit limit = Limit::Memory;
  int width = 0;  // the canvas; for Picture, the input's picture
  int height = 0;
  const char* format = "";           // OutputFormat: "JPEG", "PNG"
  std::int64_t neededBytes = 0;      // the conversion at this canvas
  std::int64_t availableBytes = -1;  // this conversion's share; below 0 when not known
  // A narrower canvas that fits: the width to scale it to, and what it needs; 0
  // when none does.
  int narrowerWidth = 0;
  std::int64_t narrowerBytes = 0;
};

// Before the work: an H.264 canvas beyond what most phones, headsets and TVs decode
// (wider than they take, or beyond level 5.2). The facts; each front end words them,
// the command line with its options that make the canvas play.
struct WideH264Canvas {
  int width = 0;
  int height = 0;
  std::string level;         // the lowest H.264 level that holds it; empty: none does
  int widestCommonH264 = 0;  // the widest those devices decode
  int narrowerWidth = 0;     // the widest canvas width that would play on them
  int widestCommonHevc = 0;  // the widest HEVC that common 8K players decode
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

  // Before the work, a note for the log: the canvas is wider or larger than most
  // devices decode in H.264; text is the core's own wording. The default notes text.
  virtual void WideH264CanvasNoted(const WideH264Canvas& facts, const std::string& text) {
    (void)facts;
    Note(NoteLevel::Note, text);
  }

  // A message the user must acknowledge (a failure and its reason, a count of lost
  // pictures). Text as shown; it may end in a line feed of its own.
  virtual void Acknowledge(const std::string& text) = 0;

  // Before the work: the conversion is refused, as the facts say; text is the core's
  // own wording of them. The job's outcome follows with that text as its reason. The
  // default acknowledges text.
  virtual void DoesNotFit(const CanvasTooLarge& facts, const std::string& text) {
    (void)facts;
    Acknowledge(text);
  }

  // The transcode's parts are released: another conversion may start. Once per job,
  // before the outcome, whatever happened.
  virtual void TranscodeEnded() = 0;
  // The job's outcome, once, last, once its work folder (with the intermediate
  // file) has been removed.
  virtual void Ended(const ConversionOutcome& outcome) = 0;
};

}  // namespace vistorb
