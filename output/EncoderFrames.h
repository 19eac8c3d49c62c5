// SPDX-License-Identifier: GPL-3.0-or-later
// The pool of frames the encoder is fed from, as many as the thread plan says (the
// reading side fills one while the encoder takes another). Each owns its picture
// buffer; the encoder may keep a reference to it, so it is made writable again
// before every picture (which keeps its content).
//
// Threads: made on the reading side, then handed to the writing thread.
#pragma once

#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "common/FfmpegPtr.h"
#include "picture/YuvConversion.h"

namespace vistorb {

// count frames of the encoder's size and format; empty when a picture buffer cannot
// be had.
std::vector<Frame> MakeEncoderFrames(const AVCodecContext& encoder, int count);

// The black bands of every frame: one frame is converted, the others copy it (the
// same bytes, in less time). False when a frame could not be filled.
bool FillBands(std::vector<Frame>& frames, YuvConversion& toYuv);

}  // namespace vistorb
