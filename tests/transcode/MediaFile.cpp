#include "tests/transcode/MediaFile.h"

#include "transcode/FfmpegPtr.h"

extern "C" {
#include <libavutil/imgutils.h>
}

namespace vistorb::testing {

const StreamRecord* MediaFile::First(AVMediaType type) const {
  for (const StreamRecord& stream : streams) {
    if (stream.type == type) return &stream;
  }
  return nullptr;
}

namespace {

std::map<std::string, std::string> TagsOf(const AVDictionary* dictionary) {
  std::map<std::string, std::string> tags;
  const AVDictionaryEntry* entry = nullptr;
  while ((entry = av_dict_get(dictionary, "", entry, AV_DICT_IGNORE_SUFFIX))) {
    tags[entry->key] = entry->value;
  }
  return tags;
}

FormatInput OpenInput(const std::string& path) {
  AVFormatContext* context = nullptr;
  if (avformat_open_input(&context, path.c_str(), nullptr, nullptr) < 0) return nullptr;
  FormatInput input(context);
  if (avformat_find_stream_info(input.get(), nullptr) < 0) return nullptr;
  return input;
}

}  // namespace

std::optional<MediaFile> ReadMediaFile(const std::string& path) {
  FormatInput input = OpenInput(path);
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

std::vector<DecodedStream> DecodeEveryStream(const std::string& path) {
  std::vector<DecodedStream> decoded;
  FormatInput input = OpenInput(path);
  if (!input) return decoded;
  decoded.resize(input->nb_streams);
  std::vector<CodecContext> decoders(input->nb_streams);
  for (unsigned index = 0; index < input->nb_streams; ++index) {
    const AVCodecParameters& parameters = *input->streams[index]->codecpar;
    if (parameters.codec_type != AVMEDIA_TYPE_VIDEO &&
        parameters.codec_type != AVMEDIA_TYPE_AUDIO) {
      continue;
    }
    const AVCodec* decoder = avcodec_find_decoder(parameters.codec_id);
    if (!decoder) continue;
    CodecContext context(avcodec_alloc_context3(decoder));
    if (avcodec_parameters_to_context(context.get(), &parameters) < 0 ||
        avcodec_open2(context.get(), decoder, nullptr) < 0) {
      continue;
    }
    decoders[index] = std::move(context);
  }
  Frame frame(av_frame_alloc());
  auto take = [&](unsigned index, const AVPacket* packet) {
    AVCodecContext* context = decoders[index].get();
    if (!context) return;
    DecodedStream& stream = decoded[index];
    if (avcodec_send_packet(context, packet) < 0) ++stream.errors;
    for (;;) {
      const int received = avcodec_receive_frame(context, frame.get());
      if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return;
      if (received < 0) {
        ++stream.errors;
        return;
      }
      if (frame->decode_error_flags != 0) ++stream.errors;
      if (context->codec_type == AVMEDIA_TYPE_VIDEO) {
        ++stream.pictures;
      } else {
        stream.samples += frame->nb_samples;
        stream.sampleRate = frame->sample_rate;
      }
      av_frame_unref(frame.get());
    }
  };
  Packet packet(av_packet_alloc());
  while (av_read_frame(input.get(), packet.get()) >= 0) {
    if (static_cast<unsigned>(packet->stream_index) < input->nb_streams) {
      take(static_cast<unsigned>(packet->stream_index), packet.get());
    }
    av_packet_unref(packet.get());
  }
  for (unsigned index = 0; index < input->nb_streams; ++index) take(index, nullptr);
  return decoded;
}

std::vector<cv::Mat> DecodeVideoAsBgr(const std::string& path) {
  std::vector<cv::Mat> pictures;
  FormatInput input = OpenInput(path);
  if (!input) return pictures;
  const int streamIndex = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (streamIndex < 0) return pictures;
  const AVCodecParameters& parameters = *input->streams[streamIndex]->codecpar;
  const AVCodec* decoder = avcodec_find_decoder(parameters.codec_id);
  CodecContext context(avcodec_alloc_context3(decoder));
  if (!context || avcodec_parameters_to_context(context.get(), &parameters) < 0 ||
      avcodec_open2(context.get(), decoder, nullptr) < 0) {
    return pictures;
  }
  Packet packet(av_packet_alloc());
  Frame frame(av_frame_alloc());
  auto receive = [&] {
    while (avcodec_receive_frame(context.get(), frame.get()) >= 0) {
      // swscale may write a few bytes past the last pixel: one spare row takes them.
      cv::Mat padded(frame->height + 1, frame->width, CV_8UC3);
      cv::Mat bgr = padded.rowRange(0, frame->height);
      SwsContextPtr scaler(sws_getContext(
          frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), frame->width,
          frame->height, AV_PIX_FMT_BGR24, SWS_POINT, nullptr, nullptr, nullptr));
      std::uint8_t* planes[4] = {bgr.data, nullptr, nullptr, nullptr};
      const int linesizes[4] = {static_cast<int>(bgr.step[0]), 0, 0, 0};
      sws_scale(scaler.get(), frame->data, frame->linesize, 0, frame->height, planes, linesizes);
      pictures.push_back(bgr);
      av_frame_unref(frame.get());
    }
  };
  while (av_read_frame(input.get(), packet.get()) >= 0) {
    if (packet->stream_index == streamIndex) {
      avcodec_send_packet(context.get(), packet.get());
      receive();
    }
    av_packet_unref(packet.get());
  }
  avcodec_send_packet(context.get(), nullptr);
  receive();
  return pictures;
}

}  // namespace vistorb::testing
