// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/TestClips.h"

#include <fstream>
#include <iterator>
#include <random>
#include <vector>

#include "common/FfmpegPtr.h"

namespace vistorb::testing {

void WriteRandomBytes(const std::string& path, std::size_t size) {
  std::mt19937 generator(20261224);
  std::ofstream file(path, std::ios::binary);
  for (std::size_t index = 0; index < size; ++index) {
    file.put(static_cast<char>(generator() & 0xFF));
  }
}

void WriteTruncatedCopy(const std::string& source, const std::string& destination,
                        double fraction) {
  std::ifstream in(source, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
  const auto kept = static_cast<std::size_t>(static_cast<double>(bytes.size()) * fraction);
  std::ofstream(destination, std::ios::binary).write(bytes.data(), static_cast<long>(kept));
}

bool Remux(const std::string& source, const std::string& destination, const RemuxOptions& options) {
  AVFormatContext* rawInput = nullptr;
  if (avformat_open_input(&rawInput, source.c_str(), nullptr, nullptr) < 0) return false;
  FormatInput input(rawInput);
  if (avformat_find_stream_info(input.get(), nullptr) < 0) return false;
  AVFormatContext* rawOutput = nullptr;
  if (avformat_alloc_output_context2(&rawOutput, nullptr, nullptr, destination.c_str()) < 0) {
    return false;
  }
  FormatOutput output(rawOutput);
  const int count = static_cast<int>(input->nb_streams);
  std::vector<int> outputIndex(input->nb_streams, -1);
  for (int made = 0; made < count; ++made) {
    const int index = options.reverseStreamOrder ? count - 1 - made : made;
    const AVStream& stream = *input->streams[index];
    const AVMediaType type = stream.codecpar->codec_type;
    if (options.keepStreamsOf != AVMEDIA_TYPE_UNKNOWN && type != options.keepStreamsOf) continue;
    AVStream* copy = avformat_new_stream(output.get(), nullptr);
    if (!copy || avcodec_parameters_copy(copy->codecpar, stream.codecpar) < 0) return false;
    copy->codecpar->codec_tag = 0;
    copy->time_base = stream.time_base;
    if (type != options.dropPacketsOf) outputIndex[index] = copy->index;
  }
  if (avio_open(&output->pb, destination.c_str(), AVIO_FLAG_WRITE) < 0) return false;
  AVDictionary* muxerOptions = nullptr;
  if (options.indexFirst) av_dict_set(&muxerOptions, "movflags", "faststart", 0);
  bool written = avformat_write_header(output.get(), &muxerOptions) >= 0;
  av_dict_free(&muxerOptions);
  Packet packet(av_packet_alloc());
  while (written && av_read_frame(input.get(), packet.get()) >= 0) {
    const int target = outputIndex[packet->stream_index];
    if (target >= 0) {
      av_packet_rescale_ts(packet.get(), input->streams[packet->stream_index]->time_base,
                           output->streams[target]->time_base);
      packet->stream_index = target;
      packet->pos = -1;
      written = av_interleaved_write_frame(output.get(), packet.get()) >= 0;
    }
    av_packet_unref(packet.get());
  }
  written = written && av_write_trailer(output.get()) >= 0;
  avio_closep(&output->pb);
  return written;
}

namespace {

void FillFlatDisc(AVFrame& frame, const FlatDiscClip& clip) {
  const int centreX = clip.width / 2;
  const int centreY = clip.height / 2;
  for (int y = 0; y < clip.height; ++y) {
    for (int x = 0; x < clip.width; ++x) {
      const int dx = x - centreX;
      const int dy = y - centreY;
      const bool inDisc = dx * dx + dy * dy < clip.radius * clip.radius;
      frame.data[0][y * frame.linesize[0] + x] = inDisc ? clip.discLuma : clip.surroundLuma;
    }
  }
  for (int plane = 1; plane < 3; ++plane) {
    for (int y = 0; y < clip.height / 2; ++y) {
      for (int x = 0; x < clip.width / 2; ++x)
        frame.data[plane][y * frame.linesize[plane] + x] = 128;
    }
  }
}

}  // namespace

bool WriteFlatDiscClip(const std::string& path, const FlatDiscClip& clip) {
  AVFormatContext* rawOutput = nullptr;
  if (avformat_alloc_output_context2(&rawOutput, nullptr, nullptr, path.c_str()) < 0) return false;
  FormatOutput output(rawOutput);
  const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_H264);
  if (!encoder) return false;
  CodecContext context(avcodec_alloc_context3(encoder));
  context->width = clip.width;
  context->height = clip.height;
  context->pix_fmt = clip.fullRange ? AV_PIX_FMT_YUVJ420P : AV_PIX_FMT_YUV420P;
  context->color_range = clip.fullRange ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
  context->time_base = AVRational{1, clip.framesPerSecond};
  context->framerate = AVRational{clip.framesPerSecond, 1};
  context->thread_count = 1;
  context->max_b_frames = clip.maxBFrames;
  if (output->oformat->flags & AVFMT_GLOBALHEADER) context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (avcodec_open2(context.get(), encoder, nullptr) < 0) return false;
  AVStream* stream = avformat_new_stream(output.get(), nullptr);
  if (!stream || avcodec_parameters_from_context(stream->codecpar, context.get()) < 0) {
    return false;
  }
  stream->time_base = context->time_base;
  if (avio_open(&output->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) return false;
  bool written = avformat_write_header(output.get(), nullptr) >= 0;

  Frame frame(av_frame_alloc());
  frame->format = context->pix_fmt;
  frame->width = clip.width;
  frame->height = clip.height;
  frame->color_range = context->color_range;
  written = written && av_frame_get_buffer(frame.get(), 0) >= 0;
  Packet packet(av_packet_alloc());
  auto writePackets = [&] {
    while (written && avcodec_receive_packet(context.get(), packet.get()) >= 0) {
      packet->duration = 1;  // one picture in the codec's time base; the muxer keeps the last
      av_packet_rescale_ts(packet.get(), context->time_base, stream->time_base);
      packet->stream_index = stream->index;
      written = av_interleaved_write_frame(output.get(), packet.get()) >= 0;
    }
  };
  for (int index = 0; written && index < clip.frameCount; ++index) {
    written = av_frame_make_writable(frame.get()) >= 0;
    FillFlatDisc(*frame, clip);
    frame->pts = index;
    written = written && avcodec_send_frame(context.get(), frame.get()) >= 0;
    writePackets();
  }
  written = written && avcodec_send_frame(context.get(), nullptr) >= 0;
  writePackets();
  written = written && av_write_trailer(output.get()) >= 0;
  avio_closep(&output->pb);
  return written;
}

}  // namespace vistorb::testing
