// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/ConsoleJobEvents.h"

#include "transcode/EncoderMemoryPlan.h"

namespace vistorb::cli {
namespace {

// Message texts may end in a line break of their own.
std::string WithoutTrailingBreaks(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

std::string DoesNotFitLine(const CanvasTooLarge& facts) {
  const std::string size = std::to_string(facts.width) + " x " + std::to_string(facts.height);
  std::string line;
  switch (facts.limit) {
    case CanvasTooLarge::Limit::Picture:
      return "the " + size + " picture is larger than the decoder reads";
    case CanvasTooLarge::Limit::OutputFormat:
      line = "a " + size + " canvas is larger than a " + facts.format + " holds";
      break;
    case CanvasTooLarge::Limit::Memory:
      line = "a " + size + " canvas needs about " + GigabytesText(facts.neededBytes) + ", " +
             GigabytesText(facts.availableBytes) + " available";
      break;
  }
  if (facts.narrowerWidth > 0) {
    line += "; --max-width " + std::to_string(facts.narrowerWidth) + " needs " +
            GigabytesText(facts.narrowerBytes);
  }
  return line;
}

}  // namespace

void ConsoleJobEvents::InputAttributesKnown(const InputAttributes& input) {
  if (Verbose()) {
    console_.Line("Input: " + std::to_string(input.width) + " x " + std::to_string(input.height));
  }
}

void ConsoleJobEvents::OutputAttributesKnown(const OutputAttributes& output) {
  if (Verbose()) {
    console_.Line("Output: " + std::to_string(output.width) + " x " +
                  std::to_string(output.height) + ", " + output.path);
  }
}

void ConsoleJobEvents::ProgressChanged(const ProgressCounts& counts) {
  expectedFrameCount_.store(counts.expectedFrameCount, std::memory_order_relaxed);
  framesProcessed_.store(counts.framesProcessed, std::memory_order_relaxed);
}

void ConsoleJobEvents::Note(NoteLevel level, const std::string& line) {
  if (level == NoteLevel::Detail && !Verbose()) return;
  console_.Line(inputPath_ + ": " + line);
}

void ConsoleJobEvents::Acknowledge(const std::string& text) {
  console_.Line(inputPath_ + ": " + WithoutTrailingBreaks(text));
}

void ConsoleJobEvents::DoesNotFit(const CanvasTooLarge& facts, const std::string& text) {
  (void)text;
  console_.Line(inputPath_ + ": " + DoesNotFitLine(facts));
}

void ConsoleJobEvents::TranscodeEnded() {
  if (onTranscodeEnded_) onTranscodeEnded_();
}

void ConsoleJobEvents::Ended(const ConversionOutcome& outcome) {
  const std::string text = OutcomeText(outcome);
  if (text.empty() || (outcome.Completed() && verbosity_ == Verbosity::Quiet)) return;
  console_.Line(inputPath_ + ": " + text);
}

}  // namespace vistorb::cli
