// SPDX-License-Identifier: GPL-3.0-or-later
#include "input/MediaProbe.h"

#include <cstring>
#include <memory>
#include <utility>

extern "C" {
#include <libavformat/avformat.h>
}

#include "common/FfmpegPtr.h"
#include "input/CameraMedia.h"
#include "input/InputFile.h"
#include "input/PhotoHeader.h"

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

// A still JPEG or PNG: its header states the picture's size, which FFmpeg learns only
// by decoding the picture (a PNG whole) and not at all for one larger than its decoders
// take. Photos are planned before their picture is decoded, so the probe reads the
// header instead, through the file's own descriptor; the stream is given the size as
// if FFmpeg had found it.
bool StillPictureSize(AVFormatContext& input, const InputFile& file, MediaProbe& probe) {
  if (!HoldsSinglePictures(input.iformat->name) || input.nb_streams != 1) return false;
  AVCodecParameters& stream = *input.streams[0]->codecpar;
  if (stream.codec_id != AV_CODEC_ID_PNG && stream.codec_id != AV_CODEC_ID_MJPEG) return false;
  InputFileStream bytes(file);
  const PhotoHeader header = ReadPhotoHeader(bytes);
  if (!header.Known()) return false;
  probe.width = header.width;
  probe.height = header.height;
  stream.width = header.width;
  stream.height = header.height;
  return true;
}

}  // namespace

MediaProbe ProbeMedia(const std::string& path, bool keepOpen) {
  MediaProbe probe;
  auto opened = std::make_unique<OpenedInput>(path);
  const InputFile& file = opened->file;
  if (file.problem() != InputFile::Problem::None) {
    probe.notRegularFile = file.problem() == InputFile::Problem::NotRegularFile;
    probe.unreadableReason = file.reason();
    return probe;
  }
  FormatInput& input = opened->format;
  if (const int error = opened->file.OpenFormat(input, path); error < 0) {
    if (error >= -kLargestSystemError) probe.unreadableReason = std::strerror(-error);
    return probe;
  }
  const bool stillPicture = StillPictureSize(*input, file, probe);
  const bool stillPng = stillPicture && input->streams[0]->codecpar->codec_id == AV_CODEC_ID_PNG;
  if (!stillPng && avformat_find_stream_info(input.get(), nullptr) < 0) return probe;
  // The stream information of a picture its decoder refused leaves no size.
  if (stillPicture && input->streams[0]->codecpar->width == 0) {
    input->streams[0]->codecpar->width = probe.width;
    input->streams[0]->codecpar->height = probe.height;
  }
  probe.opens = true;
  probe.videoStreamIndex = CameraVideoStream(*input);
  if (!probe.HasVideo()) return probe;
  const AVStream& stream = *input->streams[probe.videoStreamIndex];
  if (!stillPicture) {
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
  } else if (keepOpen) {
    probe.opened = InputHandover(std::move(opened));
  }
  return probe;
}

}  // namespace vistorb
