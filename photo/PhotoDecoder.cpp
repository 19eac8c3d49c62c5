// SPDX-License-Identifier: GPL-3.0-or-later
#include "photo/PhotoDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "common/ConversionContext.h"
#include "common/FfmpegPtr.h"
#include "input/StreamPlan.h"
#include "picture/BgrConversion.h"

namespace vistorb {
namespace {

DecodedPhoto Refused(const std::string& what, int error) {
  return {cv::Mat(), what + ": " + ErrorText(error)};
}

// A PNG's metadata chunks are no part of its picture, and the decoder refuses the
// whole picture over one it cannot read (an ICC profile that does not inflate):
// the packet goes to the decoder without them. The metadata step reads them on
// its own, block by block.
constexpr const char* kMetadataChunks[] = {"iCCP", "eXIf", "iTXt", "zTXt", "tEXt"};

void LeaveOutPngMetadata(AVPacket& packet) {
  constexpr std::size_t kSignature = 8;
  const auto size = static_cast<std::size_t>(packet.size);
  if (size < kSignature) return;
  std::vector<std::uint8_t> kept(packet.data, packet.data + kSignature);
  std::size_t at = kSignature;
  while (at + 12 <= size) {
    const std::size_t length = std::size_t{packet.data[at]} << 24 | packet.data[at + 1] << 16 |
                               packet.data[at + 2] << 8 | packet.data[at + 3];
    if (length > size - at - 12) return;  // the decoder says what is wrong
    const std::string type(reinterpret_cast<const char*>(packet.data + at + 4), 4);
    const bool metadata = std::find(std::begin(kMetadataChunks), std::end(kMetadataChunks), type) !=
                          std::end(kMetadataChunks);
    if (!metadata) kept.insert(kept.end(), packet.data + at, packet.data + at + 12 + length);
    at += 12 + length;
  }
  kept.insert(kept.end(), packet.data + at, packet.data + size);
  if (kept.size() == size) return;
  std::copy(kept.begin(), kept.end(), packet.data);
  av_shrink_packet(&packet, static_cast<int>(kept.size()));
}

}  // namespace

DecodedPhoto DecodePhoto(InputFile& file, const std::string& path, int scalerThreads,
                         const AVIOInterruptCB* interrupt) {
  switch (file.problem()) {
    case InputFile::Problem::None:
      break;
    case InputFile::Problem::NotRegularFile:
      return {cv::Mat(), "cannot open the photo: not a regular file"};
    case InputFile::Problem::CannotBeRead:
      return {cv::Mat(), "cannot open the photo: " + file.reason()};
  }
  // Released before the file it reads.
  FormatInput input;
  if (const int error = file.OpenFormat(input, path, interrupt); error < 0) {
    return Refused("cannot open the photo", error);
  }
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
  if (stream.codecpar->codec_id == AV_CODEC_ID_PNG) {
    if (av_packet_make_writable(packet.get()) < 0) {
      return Refused("cannot decode the photo", AVERROR(ENOMEM));
    }
    LeaveOutPngMetadata(*packet);
  }
  error = avcodec_send_packet(decoder.get(), packet.get());
  if (error >= 0) error = avcodec_send_packet(decoder.get(), nullptr);
  if (error >= 0) error = avcodec_receive_frame(decoder.get(), frame.get());
  if (error < 0) return Refused("the photo is damaged", error);
  if (frame->decode_error_flags != 0 || (frame->flags & AV_FRAME_FLAG_CORRUPT) != 0) {
    return Refused("the photo is damaged", AVERROR_INVALIDDATA);
  }
  const AVPixFmtDescriptor* format = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame->format));
  BgrConversion bgr(scalerThreads);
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

DecodedPhoto DecodePhoto(const std::string& path, int scalerThreads) {
  InputFile file(path);
  return DecodePhoto(file, path, scalerThreads);
}

}  // namespace vistorb
