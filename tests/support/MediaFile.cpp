#include "tests/support/MediaFile.h"

namespace vistorb::testing {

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
  for (unsigned index = 0; index < input->nb_streams; ++index) {
    const AVStream& stream = *input->streams[index];
    StreamRecord record;
    record.type = stream.codecpar->codec_type;
    record.codec = stream.codecpar->codec_id;
    record.width = stream.codecpar->width;
    record.height = stream.codecpar->height;
    record.timeBase = stream.time_base;
    record.baseFrameRate = stream.r_frame_rate;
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
