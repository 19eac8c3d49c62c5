// SPDX-License-Identifier: GPL-3.0-or-later
// A conversion's events in the window's own terms, in the order and with the texts
// the window has always shown: the input size into its fields, the output height,
// width and path (ShowOutputAttributes), the progress counters, message boxes for
// what must be acknowledged and for the outcome ("completed!", "save fail !"), the
// Open button back when the transcode has ended.
//
// Threads: called on the job's worker thread; the window services it drives pass
// each call to the UI thread.
#pragma once

#include "app/WindowServices.h"
#include "services/ConversionEvents.h"

namespace vistorb {

class WindowJobEvents : public ConversionEvents {
 public:
  explicit WindowJobEvents(WindowServices& window) : window_(window) {}

  void InputAttributesKnown(const InputAttributes& input) override;
  void OutputAttributesKnown(const OutputAttributes& output) override;
  void OutputPlacedElsewhere(const std::string& path) override;
  void ProgressChanged(const ProgressCounts& counts) override;
  void Acknowledge(const std::string& text) override;
  void TranscodeEnded() override;
  void Ended(const ConversionOutcome& outcome) override;

 private:
  WindowServices& window_;
};

}  // namespace vistorb
