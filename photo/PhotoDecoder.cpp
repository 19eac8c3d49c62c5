// SPDX-License-Identifier: GPL-3.0-or-later
#include "photo/PhotoDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
}

#include "transcode/BgrConversion.h"
#include "transcode/ConversionContext.h"
#include "transcode/FfmpegPtr.h"
#include "transcode/StreamPlan.h"

namespace vistorb {
namespace {

DecodedPhoto Refused(const std::string& what, int error) {
  return {cv::Mat(), what + ": " + ErrorText(error)};
}

}  // namespace

DecodedPhoto DecodePhoto(const std::string& path) {
  AVFormatContext* opened = nullptr;
  // On failure avformat_open_input frees the context itself.
  if (const int error = avformat_open_input(&opened, path.c_str(), nullptr, nullptr); error < 0) {
    return Refused("cannot open the photo", error);
  }
  const FormatInput input(opened);
  if (const int error = avformat_find_stream_info(input.get(), nullptr); error < 0) {
    return Refused("cannot read the photo", error);
  }
  const int streamIndex = FindConvertedVideoStream(*input);
  if (streamIndex < 0) return {cv::Mat(), "the file holds no picture"};
  const AVStream& stream = *input->streams[streamIndex];
  const AVCodec* codec = avcodec_find_decoder(stream.codecpar->codec_id);
  if (codec == nullptr) return Refused("no decoder for the photo", AVERROR_DECODER_NOT_FOUND);
  const CodecContext decoder(avcodec_alloc_context3(codec));
  const Packet packet(av_packet_alloc());
  const Frame frame(av_frame_alloc());
  if (!decoder || !packet || !frame) return Refused("cannot decode the photo", AVERROR(ENOMEM));
  if (const int error = avcodec_parameters_to_context(decoder.get(), stream.codecpar); error < 0) {
    return Refused("cannot decode the photo", error);
  }
  // Damage the decoder would conceal (a truncated scan, a bad checksum) fails instead.
  decoder->err_recognition = AV_EF_EXPLODE | AV_EF_CRCCHECK | AV_EF_BITSTREAM | AV_EF_BUFFER;
  if (const int error = avcodec_open2(decoder.get(), codec, nullptr); error < 0) {
    return Refused("cannot open the photo's decoder", error);
  }
  int error = 0;
  while ((error = av_read_frame(input.get(), packet.get())) >= 0 &&
         packet->stream_index != streamIndex) {
    av_packet_unref(packet.get());
  }
  if (error < 0) return Refused("the photo holds no picture", error);
  error = avcodec_send_packet(decoder.get(), packet.get());
  if (error >= 0) error = avcodec_send_packet(decoder.get(), nullptr);
  if (error >= 0) error = avcodec_receive_frame(decoder.get(), frame.get());
  if (error < 0) return Refused("the photo is damaged", error);
  if (frame->decode_error_flags != 0 || (frame->flags & AV_FRAME_FLAG_CORRUPT) != 0) {
    return Refused("the photo is damaged", AVERROR_INVALIDDATA);
  }
  const AVPixFmtDescriptor* format = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame->format));
  BgrConversion bgr;
  const cv::Mat picture = bgr.Convert(*frame);
  if (picture.empty()) return Refused("cannot convert the photo's colours", AVERROR(ENOMEM));
  DecodedPhoto decoded;
  // The conversion's buffer goes with it.
  decoded.picture = picture.clone();
  if (format != nullptr) {
    decoded.deeperThan8Bits = format->comp[0].depth > 8;
    decoded.hadAlpha = (format->flags & AV_PIX_FMT_FLAG_ALPHA) != 0;
  }
  return decoded;
}

}  // namespace vistorb
