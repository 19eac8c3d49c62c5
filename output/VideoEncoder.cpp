// SPDX-License-Identifier: GPL-3.0-or-later
#include "output/VideoEncoder.h"

extern "C" {
#include <libavutil/opt.h>
}

#include "common/Messages.h"

namespace vistorb {
namespace {

bool ReportEncoderError(ConversionContext& context, int error) {
  context.Report(std::string(messages::kCouldNotOpenVideoCodec) + ErrorText(error) + "\n");
  return false;
}

// x265 writes its log itself, not through FFmpeg's: it follows FFmpeg's level. Nor
// does it take the thread count from the context: it would start a thread per core,
// whatever the encoder threads asked for (and however many jobs run).
std::string X265Parameters(int threadCount, int frameThreads) {
  const int logLevel = av_log_get_level();
  std::string parameters = logLevel >= AV_LOG_INFO      ? "log-level=info"
                           : logLevel >= AV_LOG_WARNING ? "log-level=warning"
                                                        : "log-level=error";
  if (threadCount > 0) parameters += ":pools=" + std::to_string(threadCount);
  // Nor the frame threads from the pool: it picks them for the machine's cores, and
  // each holds pictures of its own.
  if (frameThreads > 0) parameters += ":frame-threads=" + std::to_string(frameThreads);
  return parameters;
}

// The codec, bit rate, constant quality and preset of the choice, where given.
bool ApplyEncoderChoice(ConversionContext& conversion, const EncoderChoice& choice,
                        const EncoderThreads& threads, AVCodecContext& context) {
  int result = 0;
  if (choice.codec == EncoderChoice::Codec::Hevc) {
    context.codec_id = AV_CODEC_ID_HEVC;
    // x265 refuses the window's qcompress of 0; this is its own default.
    context.qcompress = 0.6f;
    result = av_opt_set(context.priv_data, "x265-params",
                        X265Parameters(threads.threads, threads.frameThreads).c_str(), 0);
  }
  // The window's limits of its rate control (quantisers 10 to 30, no compression
  // of their curve) make way for the encoder's own when the user sets the rate or
  // the quality: under them every CRF above about 20 gives one file, and every bit
  // rate below what quantiser 30 needs gives that one.
  const auto useEncoderLimits = [&context] {
    context.qmin = -1;
    context.qmax = -1;
    context.max_qdiff = -1;
    context.qcompress = -1.0f;
  };
  if (choice.bitRate > 0) {
    context.bit_rate = choice.bitRate;
    useEncoderLimits();
  }
  if (result >= 0 && choice.constantQuality >= 0.0) {
    // Constant quality replaces the bit rate.
    context.bit_rate = 0;
    useEncoderLimits();
    result = av_opt_set_double(context.priv_data, "crf", choice.constantQuality, 0);
  }
  if (result >= 0 && !choice.preset.empty()) {
    result = av_opt_set(context.priv_data, "preset", choice.preset.c_str(), 0);
  }
  return result >= 0 || ReportEncoderError(conversion, result);
}

}  // namespace

const AVCodec* FindVideoEncoder(ConversionContext& context, const EncoderChoice& choice) {
  const bool hevc = choice.codec == EncoderChoice::Codec::Hevc;
  const AVCodec* encoder =
      hevc ? avcodec_find_encoder_by_name("libx265") : avcodec_find_encoder(AV_CODEC_ID_H264);
  if (hevc && !encoder) encoder = avcodec_find_encoder(AV_CODEC_ID_HEVC);
  if (!encoder) context.Report(hevc ? messages::kNoHevcEncoder : messages::kNoH264Encoder);
  return encoder;
}

AVRational EncoderFrameRate(const AVStream& stream) {
  const AVRational average = stream.avg_frame_rate;
  return average.num > 0 && average.den > 0 ? average : stream.r_frame_rate;
}

CodecContext OpenVideoEncoder(ConversionContext& conversion, const AVCodec& encoder,
                              const EncoderChoice& choice, const EncoderThreads& threads,
                              const EncoderSource& source) {
  // The context is made for the encoder and keeps its codec, whatever the input's.
  CodecContext opened(avcodec_alloc_context3(&encoder));
  if (!opened) return nullptr;
  AVCodecContext& context = *opened;
  const AVStream& stream = source.stream;
  context.width = source.width;
  context.height = source.height;
  context.pix_fmt = AV_PIX_FMT_YUV420P;
  // Written into the stream's headers (VUI) and so into the container's.
  context.colorspace = source.colours.matrix;
  context.color_range = source.colours.range;
  context.color_primaries = source.colours.primaries;
  context.color_trc = source.colours.transfer;
  // The pictures' own timestamps are in the stream's time base and go through as they are.
  context.time_base = stream.time_base;
  // The frame rate, not the time base, sets the stream's level.
  context.framerate = EncoderFrameRate(stream);
  context.bit_rate = source.decoder.bit_rate;
  context.gop_size = source.decoder.gop_size;
  context.max_b_frames = source.decoder.max_b_frames;
  context.me_range = 32;
  context.qmin = 10;
  context.qmax = 30;
  context.max_qdiff = 4;
  context.qcompress = 0.0f;
  context.thread_count = threads.threads;
  if (source.globalHeader) context.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (!ApplyEncoderChoice(conversion, choice, threads, context)) return nullptr;

  if (const int error = avcodec_open2(&context, &encoder, nullptr); error < 0) {
    ReportEncoderError(conversion, error);
    return nullptr;
  }
  return opened;
}

}  // namespace vistorb
