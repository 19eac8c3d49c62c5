// The video encoder a conversion asks for and how its rate and speed are chosen:
// H.264 through the encoder registered for it (as the window has it) or HEVC through
// libx265; constant quality, a bit rate of its own, a preset. With none given the
// encoder gets exactly the window's parameters.
//
// Threads: any; the context is the caller's.
#pragma once

#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace vistorb {

struct TranscodeOptions;

enum class VideoCodec { H264, Hevc };

// The encoder for the codec; null when this FFmpeg has none.
const AVCodec* FindVideoEncoder(VideoCodec codec);

// The message shown when FindVideoEncoder found none.
const char* NoEncoderText(VideoCodec codec);

// On an allocated context that is not open yet, after the window's parameters
// (the thread count among them): the rate (a constant quality replaces the bit rate,
// a bit rate of its own the copied one) and the preset, through the encoder's private
// options; for libx265 also the library log's level and the thread count, which it
// does not take from the context. Returns 0, or the library's error when the encoder
// has no such option.
int ApplyEncoderOptions(const TranscodeOptions& options, AVCodecContext& context);

// The sample-entry tag players expect for this codec in an MP4 file, for a muxer
// that knows it; 0 leaves the choice to the muxer.
unsigned PreferredCodecTag(VideoCodec codec, const AVOutputFormat& format);

}  // namespace vistorb
