// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/ConversionContext.h"

#include <utility>

extern "C" {
#include <libavutil/error.h>
}

namespace vistorb {

void ConversionProgress::Begin() {
  counts_ = {.framesProcessed = 0, .expectedFrameCount = 0};
  events_.ProgressChanged(counts_);
}

void ConversionProgress::Expect(std::int32_t frameCount) {
  counts_.expectedFrameCount = frameCount;
  events_.ProgressChanged(counts_);
}

void ConversionProgress::CountFrame() {
  ++counts_.framesProcessed;
  events_.ProgressChanged(counts_);
}

ConversionContext::ConversionContext(ConversionEvents& events, std::stop_token stop)
    : events_(events), progress_(events), stop_(std::move(stop)) {
  interrupt_.callback = &ConversionContext::Interrupted;
  interrupt_.opaque = const_cast<std::stop_token*>(&stop_);
}

int ConversionContext::Interrupted(void* stopToken) {
  return static_cast<const std::stop_token*>(stopToken)->stop_requested() ? 1 : 0;
}

void ConversionContext::Report(const std::string& text) {
  if (Stopped()) return;
  if (firstReport_.empty()) firstReport_ = text;
  events_.Acknowledge(text);
}

std::string ErrorText(int error) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(error, text, sizeof text);
  return text;
}

}  // namespace vistorb
