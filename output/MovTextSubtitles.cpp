// SPDX-License-Identifier: GPL-3.0-or-later
#include "output/MovTextSubtitles.h"

#include <cstring>
#include <vector>

namespace vistorb {
namespace {

// Subtitles as an owner: avsubtitle_free releases the rectangles, not the struct.
struct DecodedSubtitle {
  AVSubtitle subtitle{};
  ~DecodedSubtitle() { avsubtitle_free(&subtitle); }
};

// Room for one encoded subtitle; a longer text is refused by the encoder.
constexpr int kEncodedSubtitleSize = 64 * 1024;

}  // namespace

bool MovTextSubtitles::Open(const AVStream& input) {
  timeBase_ = input.time_base;
  const AVCodec* decoder = avcodec_find_decoder(input.codecpar->codec_id);
  const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_MOV_TEXT);
  if (!decoder || !encoder) return false;
  decoder_.reset(avcodec_alloc_context3(decoder));
  if (!decoder_ || avcodec_parameters_to_context(decoder_.get(), input.codecpar) < 0) return false;
  decoder_->pkt_timebase = input.time_base;
  if (avcodec_open2(decoder_.get(), decoder, nullptr) < 0) return false;

  encoder_.reset(avcodec_alloc_context3(encoder));
  if (!encoder_) return false;
  encoder_->time_base = input.time_base;
  // The encoder reads the styles from the decoder's header.
  if (decoder_->subtitle_header && decoder_->subtitle_header_size > 0) {
    encoder_->subtitle_header = static_cast<std::uint8_t*>(
        av_mallocz(static_cast<std::size_t>(decoder_->subtitle_header_size) + 1));
    if (!encoder_->subtitle_header) return false;
    std::memcpy(encoder_->subtitle_header, decoder_->subtitle_header,
                static_cast<std::size_t>(decoder_->subtitle_header_size));
    encoder_->subtitle_header_size = decoder_->subtitle_header_size;
  }
  return avcodec_open2(encoder_.get(), encoder, nullptr) >= 0;
}

bool MovTextSubtitles::Describe(AVStream& output) const {
  output.time_base = timeBase_;
  return avcodec_parameters_from_context(output.codecpar, encoder_.get()) >= 0;
}

void MovTextSubtitles::Convert(const AVPacket* packet, const Write& write,
                               FrameFailures& failures) {
  // Nothing is held back between packets.
  if (!packet || writeFailed_) return;
  DecodedSubtitle decoded;
  int got = 0;
  if (avcodec_decode_subtitle2(decoder_.get(), &decoded.subtitle, &got,
                               const_cast<AVPacket*>(packet)) < 0) {
    failures.Count(FailureSide::Input);
    return;
  }
  if (!got) return;
  std::vector<std::uint8_t> buffer(kEncodedSubtitleSize);
  const int size = avcodec_encode_subtitle(encoder_.get(), buffer.data(),
                                           static_cast<int>(buffer.size()), &decoded.subtitle);
  if (size < 0) {
    failures.Count(FailureSide::Output);
    return;
  }
  Packet encoded(av_packet_alloc());
  if (!encoded || av_new_packet(encoded.get(), size) < 0) {
    failures.Count(FailureSide::Output);
    return;
  }
  std::memcpy(encoded->data, buffer.data(), static_cast<std::size_t>(size));
  encoded->pts = packet->pts;
  encoded->dts = packet->pts;
  encoded->duration = packet->duration;
  encoded->flags |= AV_PKT_FLAG_KEY;
  writeFailed_ = !write(*encoded);
}

}  // namespace vistorb
