// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/transcode/DecodedStreams.h"

#include "tests/support/MediaFile.h"

namespace vistorb::testing {

std::vector<DecodedStream> DecodeEveryStream(const std::string& path) {
  std::vector<DecodedStream> decoded;
  FormatInput input = OpenMediaInput(path);
  if (!input) return decoded;
  decoded.resize(input->nb_streams);
  std::vector<CodecContext> decoders(input->nb_streams);
  for (unsigned index = 0; index < input->nb_streams; ++index) {
    const AVCodecParameters& parameters = *input->streams[index]->codecpar;
    if (parameters.codec_type != AVMEDIA_TYPE_VIDEO &&
        parameters.codec_type != AVMEDIA_TYPE_AUDIO) {
      continue;
    }
    const AVCodec* decoder = avcodec_find_decoder(parameters.codec_id);
    if (!decoder) continue;
    CodecContext context(avcodec_alloc_context3(decoder));
    if (avcodec_parameters_to_context(context.get(), &parameters) < 0 ||
        avcodec_open2(context.get(), decoder, nullptr) < 0) {
      continue;
    }
    decoders[index] = std::move(context);
  }
  Frame frame(av_frame_alloc());
  auto take = [&](unsigned index, const AVPacket* packet) {
    AVCodecContext* context = decoders[index].get();
    if (!context) return;
    DecodedStream& stream = decoded[index];
    if (avcodec_send_packet(context, packet) < 0) ++stream.errors;
    for (;;) {
      const int received = avcodec_receive_frame(context, frame.get());
      if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return;
      if (received < 0) {
        ++stream.errors;
        return;
      }
      if (frame->decode_error_flags != 0) ++stream.errors;
      if (context->codec_type == AVMEDIA_TYPE_VIDEO) {
        ++stream.pictures;
      } else {
        stream.samples += frame->nb_samples;
        stream.sampleRate = frame->sample_rate;
      }
      av_frame_unref(frame.get());
    }
  };
  Packet packet(av_packet_alloc());
  while (av_read_frame(input.get(), packet.get()) >= 0) {
    if (static_cast<unsigned>(packet->stream_index) < input->nb_streams) {
      take(static_cast<unsigned>(packet->stream_index), packet.get());
    }
    av_packet_unref(packet.get());
  }
  for (unsigned index = 0; index < input->nb_streams; ++index) take(index, nullptr);
  return decoded;
}

}  // namespace vistorb::testing
