// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/WindowJobEvents.h"

namespace vistorb {

void WindowJobEvents::InputAttributesKnown(const InputAttributes& input) {
  window_.SetFieldText(FieldRole::InputWidth, std::to_string(input.width));
  window_.SetFieldText(FieldRole::InputHeight, std::to_string(input.height));
}

void WindowJobEvents::OutputAttributesKnown(const OutputAttributes& output) {
  window_.ShowOutputAttributes(output.height, output.width, output.path);
}

void WindowJobEvents::OutputPlacedElsewhere(const std::string& path) {
  window_.SetFieldText(FieldRole::OutputPath, path);
}

void WindowJobEvents::ProgressChanged(const ProgressCounts& counts) {
  window_.expectedFrameCount.store(counts.expectedFrameCount, std::memory_order_relaxed);
  window_.framesProcessed.store(counts.framesProcessed, std::memory_order_relaxed);
}

void WindowJobEvents::Acknowledge(const std::string& text) { window_.ShowMessageBox(text); }

void WindowJobEvents::TranscodeEnded() { window_.EnableOpenButton(true); }

void WindowJobEvents::Ended(const ConversionOutcome& outcome) {
  if (const std::string text = OutcomeText(outcome); !text.empty()) window_.ShowMessageBox(text);
}

}  // namespace vistorb
