// SPDX-License-Identifier: GPL-3.0-or-later
#include "output/AacAudio.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/mathematics.h>
}

namespace vistorb {
namespace {

void LogAudio(const char* what) { av_log(nullptr, AV_LOG_ERROR, "Vistorb: AAC audio: %s\n", what); }

}  // namespace

bool AacAudio::Open(const AVStream& input, bool globalHeader) {
  inputTimeBase_ = input.time_base;
  if (!OpenDecoder(input) || !OpenEncoder(globalHeader)) return false;
  SwrContext* resampler = nullptr;
  if (swr_alloc_set_opts2(&resampler, &encoder_->ch_layout, encoder_->sample_fmt,
                          encoder_->sample_rate, &encoder_->ch_layout, decoder_->sample_fmt,
                          decoder_->sample_rate, 0, nullptr) < 0) {
    return false;
  }
  resampler_.reset(resampler);
  if (swr_init(resampler_.get()) < 0) return false;
  queue_.reset(av_audio_fifo_alloc(encoder_->sample_fmt, encoder_->ch_layout.nb_channels,
                                   encoder_->frame_size));
  decoded_.reset(av_frame_alloc());
  resampled_.reset(av_frame_alloc());
  encoderFrame_.reset(av_frame_alloc());
  encoded_.reset(av_packet_alloc());
  if (!queue_ || !decoded_ || !resampled_ || !encoderFrame_ || !encoded_) return false;
  encoderFrame_->nb_samples = encoder_->frame_size;
  encoderFrame_->format = encoder_->sample_fmt;
  encoderFrame_->sample_rate = encoder_->sample_rate;
  return av_channel_layout_copy(&encoderFrame_->ch_layout, &encoder_->ch_layout) >= 0 &&
         av_frame_get_buffer(encoderFrame_.get(), 0) >= 0;
}

bool AacAudio::Describe(AVStream& output) const {
  output.time_base = encoder_->time_base;
  return avcodec_parameters_from_context(output.codecpar, encoder_.get()) >= 0;
}

bool AacAudio::OpenDecoder(const AVStream& input) {
  const AVCodec* decoder = avcodec_find_decoder(input.codecpar->codec_id);
  if (!decoder) return false;
  decoder_.reset(avcodec_alloc_context3(decoder));
  if (!decoder_ || avcodec_parameters_to_context(decoder_.get(), input.codecpar) < 0) return false;
  decoder_->pkt_timebase = input.time_base;
  return avcodec_open2(decoder_.get(), decoder, nullptr) >= 0 && decoder_->sample_rate > 0 &&
         decoder_->ch_layout.nb_channels > 0;
}

bool AacAudio::OpenEncoder(bool globalHeader) {
  // FFmpeg's own encoder, whatever else the build offers.
  const AVCodec* encoder = avcodec_find_encoder_by_name("aac");
  if (!encoder) return false;
  encoder_.reset(avcodec_alloc_context3(encoder));
  if (!encoder_) return false;
  encoder_->sample_rate = decoder_->sample_rate;
  if (decoder_->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
    av_channel_layout_default(&encoder_->ch_layout, decoder_->ch_layout.nb_channels);
  } else if (av_channel_layout_copy(&encoder_->ch_layout, &decoder_->ch_layout) < 0) {
    return false;
  }
  encoder_->sample_fmt = AV_SAMPLE_FMT_FLTP;
  encoder_->time_base = AVRational{1, decoder_->sample_rate};
  if (globalHeader) encoder_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  return avcodec_open2(encoder_.get(), encoder, nullptr) >= 0 && encoder_->frame_size > 0;
}

void AacAudio::Convert(const AVPacket* packet, const Write& write, FrameFailures& failures) {
  if (writeFailed_) return;
  const int sent = avcodec_send_packet(decoder_.get(), packet);
  if (sent < 0 && sent != AVERROR_EOF) {
    // A damaged packet costs its own samples.
    failures.Count(FailureSide::Input);
    return;
  }
  for (;;) {
    const int received = avcodec_receive_frame(decoder_.get(), decoded_.get());
    if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) break;
    if (received < 0) {
      failures.Count(FailureSide::Input);
      break;
    }
    // AVI and WAV often store no channel layout; the resampler was set up with the
    // default one for that many channels and refuses a frame that names none.
    if (decoded_->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
      const int channels = decoded_->ch_layout.nb_channels;
      av_channel_layout_uninit(&decoded_->ch_layout);
      av_channel_layout_default(&decoded_->ch_layout, channels);
    }
    if (nextTimestamp_ == AV_NOPTS_VALUE) {
      const std::int64_t first = decoded_->best_effort_timestamp;
      nextTimestamp_ =
          first == AV_NOPTS_VALUE ? 0 : av_rescale_q(first, inputTimeBase_, encoder_->time_base);
    }
    const bool queued = Queue(decoded_.get());
    av_frame_unref(decoded_.get());
    if (!queued) {
      LogAudio("the samples could not be converted");
      failures.Count(FailureSide::Output);
      return;
    }
    EncodeQueued(false, write, failures);
  }
  if (packet) return;
  // What the resampler holds, then the last, shorter frame, then the encoder's delay.
  if (!Queue(nullptr)) failures.Count(FailureSide::Output);
  EncodeQueued(true, write, failures);
  Encode(nullptr, write, failures);
}

bool AacAudio::Queue(const AVFrame* decoded) {
  av_frame_unref(resampled_.get());
  resampled_->format = encoder_->sample_fmt;
  resampled_->sample_rate = encoder_->sample_rate;
  if (av_channel_layout_copy(&resampled_->ch_layout, &encoder_->ch_layout) < 0) return false;
  if (swr_convert_frame(resampler_.get(), resampled_.get(), decoded) < 0) return false;
  if (resampled_->nb_samples == 0) return true;
  return av_audio_fifo_write(queue_.get(), reinterpret_cast<void**>(resampled_->data),
                             resampled_->nb_samples) == resampled_->nb_samples;
}

void AacAudio::EncodeQueued(bool draining, const Write& write, FrameFailures& failures) {
  const int frameSize = encoder_->frame_size;
  while (!writeFailed_) {
    const int available = av_audio_fifo_size(queue_.get());
    if (available == 0 || (available < frameSize && !draining)) return;
    if (av_frame_make_writable(encoderFrame_.get()) < 0) {
      failures.Count(FailureSide::Output);
      return;
    }
    const int samples = available < frameSize ? available : frameSize;
    if (av_audio_fifo_read(queue_.get(), reinterpret_cast<void**>(encoderFrame_->data), samples) !=
        samples) {
      failures.Count(FailureSide::Output);
      return;
    }
    encoderFrame_->nb_samples = samples;
    encoderFrame_->pts = nextTimestamp_;
    nextTimestamp_ += samples;
    Encode(encoderFrame_.get(), write, failures);
  }
}

void AacAudio::Encode(const AVFrame* frame, const Write& write, FrameFailures& failures) {
  const int sent = avcodec_send_frame(encoder_.get(), frame);
  if (sent < 0 && !(frame == nullptr && sent == AVERROR_EOF)) {
    LogAudio("the encoder refused the samples");
    failures.Count(FailureSide::Output);
    return;
  }
  while (!writeFailed_) {
    const int received = avcodec_receive_packet(encoder_.get(), encoded_.get());
    if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return;
    if (received < 0) {
      LogAudio("the encoder failed");
      failures.Count(FailureSide::Output);
      return;
    }
    writeFailed_ = !write(*encoded_);
    av_packet_unref(encoded_.get());
  }
}

}  // namespace vistorb
