// SPDX-License-Identifier: GPL-3.0-or-later
// Camera files as people shoot them, made at test time: any video codec the FFmpeg
// build encodes, cover art, several video tracks, PCM audio and a timecode track in
// MOV, a data stream, subtitles, the camera's tags, a lens that appears late and a
// damaged packet. Pictures show the sample clips' lens disc.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libavutil/samplefmt.h>
}

namespace vistorb::testing {

using Tags = std::map<std::string, std::string>;

struct CameraVideo {
  std::string encoder = "libx264";  // FFmpeg's name for it
  AVPixelFormat pixelFormat = AV_PIX_FMT_YUV420P;
  int width = 160;
  int height = 120;
  int frameCount = 6;
  int framesPerSecond = 10;
  int darkPictures = 0;     // the first pictures show no lens
  bool coverArt = false;    // one still picture, marked as the file's cover
  int rotationDegrees = 0;  // recorded as the stream's display matrix when not 0
  Tags tags;
};

struct CameraAudio {
  std::string encoder = "pcm_s16le";
  AVSampleFormat sampleFormat = AV_SAMPLE_FMT_S16;
  int sampleRate = 48000;
  int channels = 2;
  Tags tags;
};

struct CameraClip {
  std::vector<CameraVideo> videos;   // the first streams, in this order
  std::optional<CameraAudio> audio;  // as long as the first video
  bool timecode = false;             // MOV: a timecode track beside the first video
  bool klvData = false;              // a data stream (KLV), one packet per picture
  bool subtitles = false;            // SubRip text, one line per picture
  Tags tags;                         // the container's
  // This packet of the first video has its first NAL length broken (H.264 in
  // MP4/MOV), so that the decoder rejects it; -1 for none.
  int damagedVideoPacket = -1;
};

// The container follows the file name. An empty string on success, otherwise what
// went wrong; "no encoder NAME" when the build lacks one.
std::string WriteCameraClip(const std::string& path, const CameraClip& clip);

// The first available encoder of these names, or an empty string.
std::string FirstEncoder(const std::vector<std::string>& names);

}  // namespace vistorb::testing
