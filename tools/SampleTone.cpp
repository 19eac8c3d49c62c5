// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/SampleTone.h"

#include <cmath>
#include <numbers>

namespace vistorb::sample {
namespace {

constexpr double AMPLITUDE = 0.25;
constexpr double FIRST_FREQUENCY_HZ = 440.0;
constexpr double FREQUENCY_STEP_HZ = 220.0;

}  // namespace

void FillTone(float* const* channels, int channelCount, int sampleCount, std::int64_t firstSample) {
  for (int channel = 0; channel < channelCount; ++channel) {
    double frequency = FIRST_FREQUENCY_HZ + FREQUENCY_STEP_HZ * channel;
    // Whole periods per second, so the phase is the sample number modulo the rate.
    for (int i = 0; i < sampleCount; ++i) {
      auto sample = static_cast<double>((firstSample + i) % TONE_SAMPLE_RATE);
      double phase = 2.0 * std::numbers::pi * frequency * sample / TONE_SAMPLE_RATE;
      channels[channel][i] = static_cast<float>(AMPLITUDE * std::sin(phase));
    }
  }
}

}  // namespace vistorb::sample
