// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/ProgressDisplay.h"

#include "cli/ProgressText.h"

namespace vistorb::cli {

ProgressDisplay::ProgressDisplay(Console& console, std::function<ProgressCounts()> counts,
                                 Style style)
    : console_(console), counts_(std::move(counts)), style_(style) {}

void ProgressDisplay::Update() {
  const std::lock_guard lock(mutex_);
  if (!finished_) Show(false);
}

void ProgressDisplay::Finish() {
  const std::lock_guard lock(mutex_);
  if (finished_) return;
  finished_ = true;
  if (style_ == Style::Bar) {
    console_.ClearBar();
  } else {
    Show(true);
  }
}

void ProgressDisplay::Show(bool last) {
  if (style_ == Style::None) return;
  const ProgressCounts counts = counts_();
  const ProgressSample sample{
      counts.framesProcessed, counts.expectedFrameCount,
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count()};
  if (style_ == Style::Bar) {
    if (sample.framesProcessed > 0) console_.Bar(ProgressBarText(sample));
    return;
  }
  const int tenth = ProgressPercent(sample) / 10;
  std::string text = ProgressLineText(sample);
  // The count may have been an estimate when 100% was first shown: the last line
  // tells the real one.
  if (tenth > lastTenthShown_ || (last && tenth == 10 && text != lastLineShown_)) {
    lastTenthShown_ = tenth;
    console_.Line(text);
    lastLineShown_ = std::move(text);
  }
}

}  // namespace vistorb::cli
