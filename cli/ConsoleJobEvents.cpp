// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/ConsoleJobEvents.h"

#include <algorithm>

#include "plan/EncoderMemoryPlan.h"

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

// "OUTPUT: 66 of 150 pictures: the input ends early", "OUTPUT: 148 of 150 pictures:
// 2 could not be decoded": what a completed video lacks, for a script's sake as much
// as for the user's.
std::string MissingPicturesText(const std::string& outputPath, const ConversionOutcome& outcome) {
  const PictureCounts& pictures = outcome.pictures;
  const std::int32_t expected =
      std::max(pictures.expected, pictures.written + outcome.lostPictures);
  std::string text = outputPath + ": " + std::to_string(pictures.written);
  if (expected > pictures.written) text += " of " + std::to_string(expected);
  text += pictures.written == 1 && expected <= 1 ? " picture: " : " pictures: ";
  if (pictures.endedEarly) text += "the input ends early";
  if (pictures.endedEarly && outcome.lostPictures > 0) text += ", and ";
  if (outcome.lostPictures > 0) {
    text += std::to_string(outcome.lostPictures) + " could not be decoded";
  }
  return text;
}

}  // namespace

void ConsoleJobEvents::InputAttributesKnown(const InputAttributes& input) {
  if (Verbose()) {
    console_.Line(inputPath_ + ": input " + std::to_string(input.width) + " x " +
                  std::to_string(input.height));
  }
}

void ConsoleJobEvents::OutputAttributesKnown(const OutputAttributes& output) {
  outputPath_ = output.path;
  if (Verbose()) {
    console_.Line(inputPath_ + ": output " + std::to_string(output.width) + " x " +
                  std::to_string(output.height) + ", " + output.path);
  }
}

void ConsoleJobEvents::OutputPlacedElsewhere(const std::string& path) { outputPath_ = path; }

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

// The core's note and the two ways out that the command line offers.
void ConsoleJobEvents::WideH264CanvasNoted(const WideH264Canvas& facts, const std::string& text) {
  Note(NoteLevel::Note, text + " Use --max-width " + std::to_string(facts.narrowerWidth) +
                            ", or --codec hevc for " + std::to_string(facts.widestCommonHevc) +
                            ".");
}

void ConsoleJobEvents::TranscodeEnded() {
  if (onTranscodeEnded_) onTranscodeEnded_();
}

void ConsoleJobEvents::Ended(const ConversionOutcome& outcome) {
  // An error, shown when quiet too: the run fails for it.
  if (outcome.MissesPictures())
    console_.Line(inputPath_ + ": " + MissingPicturesText(outputPath_, outcome));
  const std::string text = OutcomeText(outcome);
  if (text.empty() || (outcome.Completed() && verbosity_ == Verbosity::Quiet)) return;
  console_.Line(inputPath_ + ": " + text);
}

}  // namespace vistorb::cli
