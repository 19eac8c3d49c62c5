// SPDX-License-Identifier: GPL-3.0-or-later
// Sole owners for FFmpeg objects: std::unique_ptr with the library's own free
// function as deleter. Free functions that take the address of the pointer
// (av_frame_free, avcodec_free_context, ...) and those that take the pointer itself
// (sws_freeContext, av_free, ...) both fit.
#pragma once

#include <cstdint>
#include <memory>
#include <type_traits>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libavutil/mem.h>
#include <libswscale/swscale.h>
}

namespace vistorb {

namespace detail {
// True for free functions of the form f(T**), which also null the pointer. Decided on
// the declared parameter, since a T** would also convert to av_free's void*.
template <typename Result, typename Parameter>
constexpr bool TakesAddress(Result (*)(Parameter)) {
  return std::is_pointer_v<std::remove_pointer_t<Parameter>>;
}

// An output context's end: its I/O context, where the format has one and it was opened,
// is closed (flushing what is buffered) before the context and its streams are freed.
inline void CloseAndFreeOutput(AVFormatContext* output) {
  if (output->pb && !(output->oformat->flags & AVFMT_NOFILE)) avio_closep(&output->pb);
  avformat_free_context(output);
}
}  // namespace detail

template <auto Free>
struct Deleter {
  template <typename T>
  void operator()(T* object) const {
    if constexpr (detail::TakesAddress(Free)) {
      Free(&object);
    } else {
      Free(object);
    }
  }
};

// An opened input: avformat_close_input also frees the streams and their buffers.
using FormatInput = std::unique_ptr<AVFormatContext, Deleter<avformat_close_input>>;
// An output context, with the I/O context it opened.
using FormatOutput = std::unique_ptr<AVFormatContext, Deleter<detail::CloseAndFreeOutput>>;
using CodecContext = std::unique_ptr<AVCodecContext, Deleter<avcodec_free_context>>;
using Frame = std::unique_ptr<AVFrame, Deleter<av_frame_free>>;
using Packet = std::unique_ptr<AVPacket, Deleter<av_packet_free>>;
using SwsContextPtr = std::unique_ptr<SwsContext, Deleter<sws_freeContext>>;
using AvBuffer = std::unique_ptr<std::uint8_t, Deleter<av_free>>;

}  // namespace vistorb
