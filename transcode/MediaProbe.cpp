// SPDX-License-Identifier: GPL-3.0-or-later
#include "transcode/MediaProbe.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

extern "C" {
#include <libavformat/avformat.h>
}

#include "transcode/FfmpegPtr.h"
#include "transcode/InputFile.h"
#include "transcode/StreamPlan.h"

namespace vistorb {
namespace {

// FFmpeg passes the system's errors through as AVERROR(errno); its own codes are
// tags far below these.
constexpr int kLargestSystemError = 4095;

// The demultiplexers of files that hold one picture each (or, concatenated, several).
bool HoldsSinglePictures(const std::string& formatName) {
  return formatName == "image2" || formatName == "jpeg_pipe" || formatName == "png_pipe";
}

// Up to two pictures are enough to tell a still picture from anything else.
int CountPictures(AVFormatContext& input, int streamIndex) {
  const Packet packet(av_packet_alloc());
  int count = 0;
  while (packet && count < 2 && av_read_frame(&input, packet.get()) >= 0) {
    if (packet->stream_index == streamIndex) ++count;
    av_packet_unref(packet.get());
  }
  return count;
}

// A still PNG: FFmpeg would decode its whole picture to learn its size, which its
// header (IHDR, right after the signature) states. Photos are planned before their
// picture is decoded, so the probe reads the header instead.
bool StillPngSize(const AVFormatContext& input, const std::string& path, MediaProbe& probe) {
  if (!HoldsSinglePictures(input.iformat->name) || input.nb_streams != 1 ||
      input.streams[0]->codecpar->codec_id != AV_CODEC_ID_PNG) {
    return false;
  }
  unsigned char header[24] = {};
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  const std::size_t read = std::fread(header, 1, sizeof header, file);
  std::fclose(file);
  if (read != sizeof header || std::memcmp(header + 12, "IHDR", 4) != 0) return false;
  const auto bigEndian = [](const unsigned char* bytes) {
    return static_cast<std::int64_t>(bytes[0]) << 24 | bytes[1] << 16 | bytes[2] << 8 | bytes[3];
  };
  const std::int64_t width = bigEndian(header + 16);
  const std::int64_t height = bigEndian(header + 20);
  if (width <= 0 || height <= 0 || width > INT32_MAX || height > INT32_MAX) return false;
  probe.width = static_cast<int>(width);
  probe.height = static_cast<int>(height);
  return true;
}

}  // namespace

MediaProbe ProbeMedia(const std::string& path) {
  MediaProbe probe;
  InputFile file(path);
  if (file.problem() != InputFile::Problem::None) {
    probe.notRegularFile = file.problem() == InputFile::Problem::NotRegularFile;
    probe.unreadableReason = file.reason();
    return probe;
  }
  // Released before the file it reads.
  FormatInput input;
  if (const int error = file.OpenFormat(input, path); error < 0) {
    if (error >= -kLargestSystemError) probe.unreadableReason = std::strerror(-error);
    return probe;
  }
  const bool stillPng = StillPngSize(*input, path, probe);
  if (!stillPng && avformat_find_stream_info(input.get(), nullptr) < 0) return probe;
  probe.opens = true;
  probe.videoStreamIndex = FindConvertedVideoStream(*input);
  if (!probe.HasVideo()) return probe;
  const AVStream& stream = *input->streams[probe.videoStreamIndex];
  if (!stillPng) {
    probe.width = stream.codecpar->width;
    probe.height = stream.codecpar->height;
  }
  probe.frameRate = stream.r_frame_rate;
  probe.formatName = input->iformat->name;
  probe.codecName = avcodec_get_name(stream.codecpar->codec_id);
  if (input->duration != AV_NOPTS_VALUE) {
    probe.durationSeconds = static_cast<double>(input->duration) / AV_TIME_BASE;
  }
  if (HoldsSinglePictures(probe.formatName)) {
    probe.pictureCount = CountPictures(*input, probe.videoStreamIndex);
  }
  return probe;
}

}  // namespace vistorb
