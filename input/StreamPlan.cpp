// SPDX-License-Identifier: GPL-3.0-or-later
#include "input/StreamPlan.h"

#include <string_view>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/avutil.h>
}

namespace vistorb {
namespace {

bool IsAttachedPicture(const AVStream& stream) {
  return (stream.disposition & AV_DISPOSITION_ATTACHED_PIC) != 0;
}

// A container that cannot tell (no codec table) is trusted to hold the stream.
bool Holds(const AVOutputFormat& output, AVCodecID codec) {
  return avformat_query_codec(&output, codec, FF_COMPLIANCE_NORMAL) != 0;
}

// Streams the MP4 writer lists in its table but refuses when the header is
// written: FLAC and TrueHD as experimental, MP3 below 16 kHz as not standard.
// Copied, they would lose the whole job.
bool RefusedByTheWriter(const AVCodecParameters& stream, const AVOutputFormat& output) {
  if (std::string_view(output.name) != "mp4") return false;
  return stream.codec_id == AV_CODEC_ID_FLAC || stream.codec_id == AV_CODEC_ID_TRUEHD ||
         (stream.codec_id == AV_CODEC_ID_MP3 && stream.sample_rate < 16000);
}

std::string KindOf(const AVStream& stream) {
  const AVCodecParameters& parameters = *stream.codecpar;
  switch (parameters.codec_type) {
    case AVMEDIA_TYPE_VIDEO:
      return IsAttachedPicture(stream) ? "cover art" : "video";
    case AVMEDIA_TYPE_AUDIO:
      return "audio";
    case AVMEDIA_TYPE_SUBTITLE:
      return "subtitles";
    case AVMEDIA_TYPE_DATA:
      return parameters.codec_tag == MKTAG('t', 'm', 'c', 'd') ? "timecode" : "data";
    case AVMEDIA_TYPE_ATTACHMENT:
      return "attachment";
    default:
      return "unknown";
  }
}

StreamRole RoleOf(const AVStream& stream, const AVOutputFormat& output) {
  const AVCodecID codec = stream.codecpar->codec_id;
  const AVMediaType type = stream.codecpar->codec_type;
  if (IsAttachedPicture(stream)) {
    // The MP4 writer keeps a cover only as a still picture of these kinds.
    const bool still =
        codec == AV_CODEC_ID_MJPEG || codec == AV_CODEC_ID_PNG || codec == AV_CODEC_ID_BMP;
    return still && Holds(output, codec) ? StreamRole::Copy : StreamRole::LeaveOut;
  }
  if (codec == AV_CODEC_ID_NONE) return StreamRole::LeaveOut;
  if (type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO && type != AVMEDIA_TYPE_SUBTITLE) {
    return Holds(output, codec) && type == AVMEDIA_TYPE_DATA ? StreamRole::Copy
                                                             : StreamRole::LeaveOut;
  }
  if (Holds(output, codec) && !RefusedByTheWriter(*stream.codecpar, output)) {
    return StreamRole::Copy;
  }
  if (type == AVMEDIA_TYPE_AUDIO && avcodec_find_decoder(codec) &&
      avcodec_find_encoder(AV_CODEC_ID_AAC) && Holds(output, AV_CODEC_ID_AAC)) {
    return StreamRole::EncodeAac;
  }
  const AVCodecDescriptor* descriptor = avcodec_descriptor_get(codec);
  if (type == AVMEDIA_TYPE_SUBTITLE && descriptor && (descriptor->props & AV_CODEC_PROP_TEXT_SUB) &&
      avcodec_find_decoder(codec) && avcodec_find_encoder(AV_CODEC_ID_MOV_TEXT) &&
      Holds(output, AV_CODEC_ID_MOV_TEXT)) {
    return StreamRole::ConvertToMovText;
  }
  return StreamRole::LeaveOut;
}

}  // namespace

int FindConvertedVideoStream(const AVFormatContext& input) {
  int found = -1;
  for (unsigned index = 0; index < input.nb_streams; ++index) {
    const AVStream& stream = *input.streams[index];
    if (stream.codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !IsAttachedPicture(stream)) {
      found = static_cast<int>(index);
    }
  }
  return found;
}

std::vector<StreamChoice> PlanStreams(const AVFormatContext& input, int convertedVideoStream,
                                      const AVOutputFormat& output) {
  std::vector<StreamChoice> plan;
  for (unsigned index = 0; index < input.nb_streams; ++index) {
    const AVStream& stream = *input.streams[index];
    const StreamRole role = static_cast<int>(index) == convertedVideoStream
                                ? StreamRole::ConvertedVideo
                                : RoleOf(stream, output);
    plan.push_back({role, KindOf(stream)});
  }
  return plan;
}

}  // namespace vistorb
