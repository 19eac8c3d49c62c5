// SPDX-License-Identifier: GPL-3.0-or-later
// The sample clip's audio: a quiet sine tone per channel (440 Hz on the first,
// 660 Hz on the second), so a stereo mix-up can be heard.
#pragma once

#include <cstdint>

namespace vistorb::sample {

inline constexpr int TONE_SAMPLE_RATE = 48000;

// Fills sampleCount planar float samples of every channel, starting at sample
// number firstSample of the tone.
void FillTone(float* const* channels, int channelCount, int sampleCount, std::int64_t firstSample);

}  // namespace vistorb::sample
