// SPDX-License-Identifier: GPL-3.0-or-later
// The video encoder's set-up: the window's parameters (the input's bit rate, group
// size and B-frames; motion range 32, quantisers 10 to 30, their steps at most 4, no
// compression of the quantiser curve), the encoder choice of the request over them,
// and x265's own parameters.
//
// Threads: the conversion's reading side only.
#pragma once

#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "common/ConversionContext.h"
#include "common/FfmpegPtr.h"
#include "common/TranscodeOptions.h"
#include "picture/ColourDescription.h"
#include "plan/ThreadPlan.h"

namespace vistorb {

// The encoder of the choice's codec: x264 for H.264 (FFmpeg's first), x265 (or
// another) for HEVC. Null when there is none; the message has been reported.
const AVCodec* FindVideoEncoder(ConversionContext& context, const EncoderChoice& choice);

// Where the encoder's pictures come from and go.
struct EncoderSource {
  const AVStream& stream;  // the converted input stream: time base and rates
  const AVCodecContext& decoder;
  int width = 0;  // the engine's canvas
  int height = 0;
  bool globalHeader = false;  // the container wants the codec headers out of band
  ColourDescription colours;  // what the pictures are and the stream states
};

// The picture rate the encoder is given, which sets the stream's level: the stream's
// average rate, else its base rate.
AVRational EncoderFrameRate(const AVStream& stream);

// The opened encoder, on the threads of the plan; null when it does not open, with
// the reason reported.
CodecContext OpenVideoEncoder(ConversionContext& context, const AVCodec& encoder,
                              const EncoderChoice& choice, const EncoderThreads& threads,
                              const EncoderSource& source);

}  // namespace vistorb
