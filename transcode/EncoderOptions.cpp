#include "transcode/EncoderOptions.h"

#include <string>
#include <string_view>

extern "C" {
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

#include "transcode/ConvertVideo.h"
#include "transcode/Messages.h"

namespace vistorb {
namespace {

constexpr const char* kHevcEncoderName = "libx265";

const char* X265LogLevel() {
  const int level = av_log_get_level();
  if (level < AV_LOG_ERROR) return "log-level=none";
  if (level < AV_LOG_WARNING) return "log-level=error";
  if (level < AV_LOG_INFO) return "log-level=warning";
  if (level < AV_LOG_DEBUG) return "log-level=info";
  return "log-level=debug";
}

// libx265 takes neither the library log's level nor the thread count from the
// context: it writes its own lines to standard error, and starts a thread per core.
std::string X265Parameters(int encoderThreads) {
  std::string parameters = X265LogLevel();
  if (encoderThreads > 0) parameters += ":pools=" + std::to_string(encoderThreads);
  return parameters;
}

}  // namespace

const AVCodec* FindVideoEncoder(VideoCodec codec) {
  switch (codec) {
    case VideoCodec::H264:
      return avcodec_find_encoder(AV_CODEC_ID_H264);
    case VideoCodec::Hevc:
      return avcodec_find_encoder_by_name(kHevcEncoderName);
  }
  return nullptr;
}

const char* NoEncoderText(VideoCodec codec) {
  return codec == VideoCodec::Hevc ? messages::kNoHevcEncoder : messages::kNoH264Encoder;
}

int ApplyEncoderOptions(const TranscodeOptions& options, AVCodecContext& context) {
  if (options.crf) {
    // A bit rate would turn the encoder's constant quality into an average rate.
    context.bit_rate = 0;
    const int error = av_opt_set_double(context.priv_data, "crf", *options.crf, 0);
    if (error < 0) return error;
  } else if (options.bitRate > 0) {
    context.bit_rate = options.bitRate;
  }
  if (options.codec == VideoCodec::Hevc) {
    const int error = av_opt_set(context.priv_data, "x265-params",
                                 X265Parameters(context.thread_count).c_str(), 0);
    if (error < 0) return error;
  }
  if (!options.encoderPreset.empty()) {
    const int error = av_opt_set(context.priv_data, "preset", options.encoderPreset.c_str(), 0);
    if (error < 0) return error;
  }
  return 0;
}

unsigned PreferredCodecTag(VideoCodec codec, const AVOutputFormat& format) {
  if (codec != VideoCodec::Hevc) return 0;
  const std::string_view name = format.name ? format.name : "";
  if (name != "mp4" && name != "mov") return 0;
  // Parameter sets in the sample entry only: the form that Apple's players accept,
  // where the muxer's own choice (hev1) is refused.
  return MKTAG('h', 'v', 'c', '1');
}

}  // namespace vistorb
