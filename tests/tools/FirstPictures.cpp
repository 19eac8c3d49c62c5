#include "tests/tools/FirstPictures.h"

#include <cstring>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace vistorb::testing {
namespace {

template <auto Free>
struct Deleter {
  template <typename T>
  void operator()(T* object) const {
    Free(&object);
  }
};

using InputFormat = std::unique_ptr<AVFormatContext, Deleter<avformat_close_input>>;
using CodecContext = std::unique_ptr<AVCodecContext, Deleter<avcodec_free_context>>;
using Frame = std::unique_ptr<AVFrame, Deleter<av_frame_free>>;
using Packet = std::unique_ptr<AVPacket, Deleter<av_packet_free>>;

std::vector<std::uint8_t> CopyPlane(const AVFrame& frame, int plane, int width, int height) {
  std::vector<std::uint8_t> copy(static_cast<std::size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    std::memcpy(copy.data() + static_cast<std::size_t>(y) * width,
                frame.data[plane] + static_cast<std::ptrdiff_t>(y) * frame.linesize[plane], width);
  }
  return copy;
}

DecodedPicture CopyPicture(const AVFrame& frame) {
  int chromaWidth = (frame.width + 1) / 2;
  int chromaHeight = (frame.height + 1) / 2;
  return {frame.width, frame.height, CopyPlane(frame, 0, frame.width, frame.height),
          CopyPlane(frame, 1, chromaWidth, chromaHeight),
          CopyPlane(frame, 2, chromaWidth, chromaHeight)};
}

}  // namespace

std::vector<DecodedPicture> DecodeFirstPictures(const std::string& path, int count) {
  std::vector<DecodedPicture> pictures;
  AVFormatContext* opened = nullptr;
  if (avformat_open_input(&opened, path.c_str(), nullptr, nullptr) < 0) return pictures;
  InputFormat input(opened);
  if (avformat_find_stream_info(input.get(), nullptr) < 0) return pictures;
  const AVCodec* codec = nullptr;
  int streamIndex = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
  if (streamIndex < 0) return pictures;
  CodecContext decoder(avcodec_alloc_context3(codec));
  if (!decoder ||
      avcodec_parameters_to_context(decoder.get(), input->streams[streamIndex]->codecpar) < 0 ||
      avcodec_open2(decoder.get(), codec, nullptr) < 0) {
    return pictures;
  }
  Packet packet(av_packet_alloc());
  Frame frame(av_frame_alloc());
  auto receiveAll = [&] {
    while (static_cast<int>(pictures.size()) < count &&
           avcodec_receive_frame(decoder.get(), frame.get()) == 0) {
      pictures.push_back(CopyPicture(*frame));
      av_frame_unref(frame.get());
    }
  };
  while (static_cast<int>(pictures.size()) < count &&
         av_read_frame(input.get(), packet.get()) >= 0) {
    if (packet->stream_index == streamIndex) avcodec_send_packet(decoder.get(), packet.get());
    av_packet_unref(packet.get());
    receiveAll();
  }
  avcodec_send_packet(decoder.get(), nullptr);
  receiveAll();
  return pictures;
}

}  // namespace vistorb::testing
