// SPDX-License-Identifier: GPL-3.0-or-later
// The texts of the memory plan, exactly as shown: refusals before the work, a
// warning, and the plan itself (with the rest of the thread plan) for the log.
#pragma once

#include <string>

#include "plan/EncoderMemoryPlan.h"
#include "plan/ThreadPlan.h"
#include "services/ConversionEvents.h"

namespace vistorb::messages {

// The encoder memory plan of the command line: a refusal before the work, a
// warning, and the plan itself for the log.
inline constexpr const char* kMemoryNotKnown = "not known";
inline std::string EncoderMemoryRefused(const std::string& needed, const std::string& available,
                                        int width, int height) {
  return "The encoder needs about " + needed + " for " + std::to_string(width) + " x " +
         std::to_string(height) + " pictures even with one thread, " + available +
         " available; a smaller output (--max-width, --compress-width) needs less.";
}
inline std::string EncoderThreadsDoNotFit(int threads, const std::string& needed,
                                          const std::string& available) {
  return "warning: " + std::to_string(threads) + " encoder threads need about " + needed + ", " +
         available + " available; fewer threads need less";
}
inline std::string EncoderPlan(int threads, int frameThreads, bool hevc, int width, int height,
                               const std::string& needed, const std::string& available) {
  std::string text =
      "encoder plan: " + std::to_string(threads) + (hevc ? " pool" : "") + " threads";
  if (hevc) text += ", " + std::to_string(frameThreads) + " frame threads";
  return text + " for " + std::to_string(width) + " x " + std::to_string(height) +
         " pictures, about " + needed + "; available to this conversion: " + available;
}

// The rest of the conversion's thread plan, beside the encoder's.
inline std::string ThreadPlanText(const ThreadPlan& plan) {
  return "thread plan: decoder " + std::to_string(plan.decoderThreads) + ", tone mapping " +
         std::to_string(plan.toneMappingThreads) + ", BGR conversion up to " +
         std::to_string(plan.scalerThreads) + ", image loops " +
         std::to_string(plan.imageLoopThreads) + " threads, YUV conversion up to " +
         std::to_string(plan.yuvBands) + " bands; " + std::to_string(plan.cores) + " cores, " +
         std::to_string(plan.conversionsAtOnce) +
         (plan.conversionsAtOnce == 1 ? " conversion" : " conversions") + " at once";
}

// Follows the plan under an address-space limit.
inline std::string AddressSpacePlan(const std::string& needed, const std::string& available) {
  return "; address space about " + needed + " of " + available + " under the limit";
}

// A conversion refused before its work, in the core's words (a front end may word
// the same facts in its own).
inline std::string DoesNotFitText(const CanvasTooLarge& facts) {
  const std::string size = std::to_string(facts.width) + " x " + std::to_string(facts.height);
  std::string text;
  switch (facts.limit) {
    case CanvasTooLarge::Limit::Picture:
      return "The photo's " + size + " picture is larger than the decoder reads.";
    case CanvasTooLarge::Limit::OutputFormat:
      text = "The " + size + " canvas is larger than a " + facts.format + " holds";
      break;
    case CanvasTooLarge::Limit::Memory:
      text = "The " + size + " canvas needs about " + GigabytesText(facts.neededBytes) + ", " +
             GigabytesText(facts.availableBytes) + " available";
      break;
  }
  if (facts.narrowerWidth > 0) {
    text += "; a canvas " + std::to_string(facts.narrowerWidth) + " wide needs " +
            GigabytesText(facts.narrowerBytes);
  }
  return text + ".";
}

}  // namespace vistorb::messages
