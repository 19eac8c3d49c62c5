// SPDX-License-Identifier: GPL-3.0-or-later
// Audio that the output container refuses (PCM from camera MOV files above all),
// encoded again as AAC with FFmpeg's own encoder: the source's sample rate and
// channel layout, its first timestamp and every sample kept.
//
// Threads: see StreamConversion.
#pragma once

#include <cstdint>

extern "C" {
#include <libavutil/audio_fifo.h>
#include <libswresample/swresample.h>
}

#include "output/StreamConversion.h"

namespace vistorb {

class AacAudio final : public StreamConversion {
 public:
  // The decoder for input and the encoder for it. False when either cannot be had:
  // the stream is then left out.
  bool Open(const AVStream& input, bool globalHeader);

  bool Describe(AVStream& output) const override;
  void Convert(const AVPacket* packet, const Write& write, FrameFailures& failures) override;
  AVRational timeBase() const override { return encoder_->time_base; }

 private:
  bool OpenDecoder(const AVStream& input);
  bool OpenEncoder(bool globalHeader);
  // The decoded samples, as the encoder takes them, into the queue.
  bool Queue(const AVFrame* decoded);
  // Encodes whole frames from the queue (all that is left, when draining).
  void EncodeQueued(bool draining, const Write& write, FrameFailures& failures);
  // Sends one frame (null: drains the encoder) and writes what it returns.
  void Encode(const AVFrame* frame, const Write& write, FrameFailures& failures);

  AVRational inputTimeBase_{0, 1};
  std::int64_t nextTimestamp_ = AV_NOPTS_VALUE;  // in samples
  bool writeFailed_ = false;

  // Made in this order, freed in the reverse one.
  CodecContext decoder_;
  CodecContext encoder_;
  std::unique_ptr<SwrContext, Deleter<swr_free>> resampler_;
  std::unique_ptr<AVAudioFifo, Deleter<av_audio_fifo_free>> queue_;
  Frame decoded_;
  Frame resampled_;
  Frame encoderFrame_;
  Packet encoded_;
};

}  // namespace vistorb
