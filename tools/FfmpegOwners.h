// Owners for the FFmpeg objects the sample-clip writer makes: each is a
// std::unique_ptr whose deleter is the library's own free function.
#pragma once

#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
}

namespace vistorb::sample {

template <auto Free>
struct PointerToPointerDeleter {
  template <typename T>
  void operator()(T* object) const {
    Free(&object);
  }
};

struct OutputFormatDeleter {
  void operator()(AVFormatContext* context) const {
    if (context->pb != nullptr && !(context->oformat->flags & AVFMT_NOFILE)) {
      avio_closep(&context->pb);
    }
    avformat_free_context(context);
  }
};

using OutputFormat = std::unique_ptr<AVFormatContext, OutputFormatDeleter>;
using CodecContext = std::unique_ptr<AVCodecContext, PointerToPointerDeleter<avcodec_free_context>>;
using Frame = std::unique_ptr<AVFrame, PointerToPointerDeleter<av_frame_free>>;
using Packet = std::unique_ptr<AVPacket, PointerToPointerDeleter<av_packet_free>>;
using Dictionary = std::unique_ptr<AVDictionary, PointerToPointerDeleter<av_dict_free>>;

}  // namespace vistorb::sample
