// SPDX-License-Identifier: GPL-3.0-or-later
// The progress bar's estimate of a video's frame count, from the demuxer's base
// frame rate and the container's duration.
#pragma once

#include <cstdint>

extern "C" {
#include <libavutil/rational.h>
}

namespace vistorb {

// frame rate x duration in seconds, in double precision, truncated toward zero;
// a product that is not a number or lies outside the 32-bit range (a missing
// duration, a zero denominator) gives the lowest 32-bit value. A count above 5 is
// then reduced by 5.
std::int32_t EstimateFrameCount(AVRational baseFrameRate, std::int64_t durationMicroseconds);

}  // namespace vistorb
