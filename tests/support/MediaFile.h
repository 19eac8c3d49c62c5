// SPDX-License-Identifier: GPL-3.0-or-later
// Reads media files back with libavformat, for checks on what the pipeline wrote.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/FfmpegPtr.h"

namespace vistorb::testing {

struct PacketRecord {
  std::int64_t pts = 0;
  std::int64_t dts = 0;
  std::int64_t duration = 0;
  bool key = false;
  std::vector<std::uint8_t> payload;
};

struct StreamRecord {
  AVMediaType type = AVMEDIA_TYPE_UNKNOWN;
  AVCodecID codec = AV_CODEC_ID_NONE;
  int width = 0;
  int height = 0;
  AVRational timeBase{0, 1};
  AVRational baseFrameRate{0, 1};
  AVRational averageFrameRate{0, 1};
  int level = 0;
  int disposition = 0;
  int sampleRate = 0;
  int channels = 0;
  bool displayMatrix = false;  // the picture's rotation is recorded
  std::map<std::string, std::string> tags;
  std::vector<PacketRecord> packets;  // in file order

  double Seconds(std::int64_t timestamp) const {
    return static_cast<double>(timestamp) * av_q2d(timeBase);
  }
};

struct MediaFile {
  std::int64_t durationMicroseconds = 0;
  std::map<std::string, std::string> tags;
  std::vector<StreamRecord> streams;

  // The first stream of the type, or null.
  const StreamRecord* First(AVMediaType type) const;
};

// The file opened with its streams found; null when either fails.
FormatInput OpenMediaInput(const std::string& path);

// Every stream and packet of the file; nothing when it does not open.
std::optional<MediaFile> ReadMediaFile(const std::string& path);

}  // namespace vistorb::testing
