// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/MediaFile.h"

namespace vistorb::testing {
namespace {

std::map<std::string, std::string> TagsOf(const AVDictionary* dictionary) {
  std::map<std::string, std::string> tags;
  const AVDictionaryEntry* entry = nullptr;
  while ((entry = av_dict_get(dictionary, "", entry, AV_DICT_IGNORE_SUFFIX))) {
    tags[entry->key] = entry->value;
  }
  return tags;
}

}  // namespace

const StreamRecord* MediaFile::First(AVMediaType type) const {
  for (const StreamRecord& stream : streams) {
    if (stream.type == type) return &stream;
  }
  return nullptr;
}

FormatInput OpenMediaInput(const std::string& path) {
  AVFormatContext* context = nullptr;
  if (avformat_open_input(&context, path.c_str(), nullptr, nullptr) < 0) return nullptr;
  FormatInput input(context);
  if (avformat_find_stream_info(input.get(), nullptr) < 0) return nullptr;
  return input;
}

std::optional<MediaFile> ReadMediaFile(const std::string& path) {
  FormatInput input = OpenMediaInput(path);
  if (!input) return std::nullopt;
  MediaFile file;
  file.durationMicroseconds = input->duration;
  file.tags = TagsOf(input->metadata);
  for (unsigned index = 0; index < input->nb_streams; ++index) {
    const AVStream& stream = *input->streams[index];
    StreamRecord record;
    record.type = stream.codecpar->codec_type;
    record.codec = stream.codecpar->codec_id;
    record.width = stream.codecpar->width;
    record.height = stream.codecpar->height;
    record.timeBase = stream.time_base;
    record.baseFrameRate = stream.r_frame_rate;
    record.averageFrameRate = stream.avg_frame_rate;
    record.level = stream.codecpar->level;
    record.disposition = stream.disposition;
    record.sampleRate = stream.codecpar->sample_rate;
    record.channels = stream.codecpar->ch_layout.nb_channels;
    record.displayMatrix =
        av_stream_get_side_data(&stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr) != nullptr;
    record.tags = TagsOf(stream.metadata);
    file.streams.push_back(record);
  }
  Packet packet(av_packet_alloc());
  while (av_read_frame(input.get(), packet.get()) >= 0) {
    if (static_cast<std::size_t>(packet->stream_index) < file.streams.size()) {
      PacketRecord record;
      record.pts = packet->pts;
      record.dts = packet->dts;
      record.duration = packet->duration;
      record.key = (packet->flags & AV_PKT_FLAG_KEY) != 0;
      record.payload.assign(packet->data, packet->data + packet->size);
      file.streams[packet->stream_index].packets.push_back(std::move(record));
    }
    av_packet_unref(packet.get());
  }
  return file;
}

}  // namespace vistorb::testing
