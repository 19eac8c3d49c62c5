// SPDX-License-Identifier: GPL-3.0-or-later
#include "input/CameraMedia.h"

#include <algorithm>
#include <iterator>
#include <string_view>

#include "input/StreamPlan.h"

namespace vistorb {
namespace {

constexpr std::string_view kReadersOfOtherFiles[] = {
    "concat", "hls", "dash", "webm_dash_manifest", "imf", "sdp", "rtp", "rtsp", "sap", "vobsub",
};

// Codecs of text and line art: what they decode is a drawing of characters (a
// terminal's screen, text-mode art) or a bitmap typed as text, never a lens picture.
constexpr AVCodecID kNotCameraCodecs[] = {
    AV_CODEC_ID_ANSI, AV_CODEC_ID_BINTEXT, AV_CODEC_ID_XBIN,  AV_CODEC_ID_IDF,
    AV_CODEC_ID_XBM,  AV_CODEC_ID_XPM,     AV_CODEC_ID_XFACE,
};

bool CameraPictures(const AVCodecParameters& stream) {
  if (stream.codec_type != AVMEDIA_TYPE_VIDEO || stream.codec_id == AV_CODEC_ID_NONE) return false;
  if (std::find(std::begin(kNotCameraCodecs), std::end(kNotCameraCodecs), stream.codec_id) !=
      std::end(kNotCameraCodecs)) {
    return false;
  }
  return stream.width > 0 && stream.height > 0 && avcodec_find_decoder(stream.codec_id) != nullptr;
}

}  // namespace

bool ReaderStaysInItsFile(const AVInputFormat& reader) {
  if (reader.name == nullptr) return false;
  return std::find(std::begin(kReadersOfOtherFiles), std::end(kReadersOfOtherFiles),
                   std::string_view(reader.name)) == std::end(kReadersOfOtherFiles);
}

int CameraVideoStream(const AVFormatContext& input) {
  if (input.iformat == nullptr || !ReaderStaysInItsFile(*input.iformat)) return -1;
  const int index = FindConvertedVideoStream(input);
  if (index < 0 || !CameraPictures(*input.streams[index]->codecpar)) return -1;
  return index;
}

}  // namespace vistorb
