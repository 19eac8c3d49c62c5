// SPDX-License-Identifier: GPL-3.0-or-later
// Built only with ThreadSanitizer, to show that it sees our code where FFmpeg calls
// it on the decoder's own threads: pictures of four slices each are decoded on four
// slice threads (as the thread-sanitizer build decodes, see transcode/InputSide.cpp)
// with a stand-in draw_horiz_band callback that counts its calls, which the slice
// threads make at once.
//   DecoderCallbackRace racy      the count is a plain int: a real race between the
//                                 decoder's threads, which must be reported
//   DecoderCallbackRace guarded   the count is atomic: nothing may be reported, so
//                                 FFmpeg's threads need no suppression of their own
// Exit status 0 when the pictures were decoded and the callback ran on more than one
// worker thread (whatever the sanitizer said), 1 otherwise.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "common/FfmpegPtr.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int kPictures = 10;

bool racy = true;
std::thread::id callerThread;  // set before the decoder starts its threads
int plainCalls = 0;
std::atomic<int> atomicCalls{0};
// Relaxed, so that counting the threads orders none of the calls.
std::atomic<int> callbackThreads{0};
thread_local bool callbackRanHere = false;

// Counts the calls on the decoder's worker threads. The caller's thread, which draws
// bands too once the workers are done, is left out: the workers report their end by
// atomics the sanitizer does not see, and the planted race is to be a real one.
void CountingDrawBand(AVCodecContext*, const AVFrame*, int*, int, int, int) {
  if (std::this_thread::get_id() == callerThread) return;
  if (racy) {
    ++plainCalls;
  } else {
    atomicCalls.fetch_add(1, std::memory_order_relaxed);
  }
  if (!callbackRanHere) {
    callbackRanHere = true;
    callbackThreads.fetch_add(1, std::memory_order_relaxed);
  }
}

int Fail(const char* what) {
  std::fprintf(stderr, "DecoderCallbackRace: %s\n", what);
  return 1;
}

// H.264 packets of kPictures pictures, each cut into four slices, SPS and PPS in band.
std::vector<vistorb::Packet> EncodeSlicedPictures() {
  using namespace vistorb;
  std::vector<Packet> packets;
  const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
  CodecContext encoder(codec ? avcodec_alloc_context3(codec) : nullptr);
  if (!encoder) return packets;
  encoder->width = kWidth;
  encoder->height = kHeight;
  encoder->pix_fmt = AV_PIX_FMT_YUV420P;
  encoder->time_base = {1, 10};
  encoder->thread_count = 1;
  av_opt_set(encoder->priv_data, "preset", "ultrafast", 0);
  av_opt_set(encoder->priv_data, "x264-params", "slices=4", 0);
  if (avcodec_open2(encoder.get(), codec, nullptr) < 0) return packets;
  Frame picture(av_frame_alloc());
  picture->width = kWidth;
  picture->height = kHeight;
  picture->format = AV_PIX_FMT_YUV420P;
  if (av_frame_get_buffer(picture.get(), 0) < 0) return packets;
  const auto drain = [&] {
    for (Packet packet(av_packet_alloc()); avcodec_receive_packet(encoder.get(), packet.get()) >= 0;
         packet.reset(av_packet_alloc())) {
      packets.push_back(std::move(packet));
    }
  };
  for (int number = 0; number < kPictures; ++number) {
    if (av_frame_make_writable(picture.get()) < 0) return {};
    for (int plane = 0; plane < 3; ++plane) {
      const int rows = plane == 0 ? kHeight : kHeight / 2;
      for (int row = 0; row < rows; ++row) {
        std::memset(picture->data[plane] + row * picture->linesize[plane],
                    plane == 0 ? (row * 4 + number * 8) & 0xff : 128,
                    static_cast<std::size_t>(plane == 0 ? kWidth : kWidth / 2));
      }
    }
    picture->pts = number;
    if (avcodec_send_frame(encoder.get(), picture.get()) < 0) return {};
    drain();
  }
  avcodec_send_frame(encoder.get(), nullptr);
  drain();
  return packets;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vistorb;
  if (argc != 2 ||
      (std::string_view(argv[1]) != "racy" && std::string_view(argv[1]) != "guarded")) {
    return Fail("usage: DecoderCallbackRace racy|guarded");
  }
  racy = std::string_view(argv[1]) == "racy";
  callerThread = std::this_thread::get_id();

  const std::vector<Packet> packets = EncodeSlicedPictures();
  if (packets.empty()) return Fail("cannot encode the sliced pictures");

  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
  CodecContext decoder(codec ? avcodec_alloc_context3(codec) : nullptr);
  if (!decoder) return Fail("no H.264 decoder");
  decoder->thread_count = 4;
  decoder->thread_type = FF_THREAD_SLICE;
  decoder->draw_horiz_band = CountingDrawBand;
  if (avcodec_open2(decoder.get(), codec, nullptr) < 0) return Fail("cannot open the decoder");

  Frame picture(av_frame_alloc());
  int pictures = 0;
  const auto receiveAll = [&] {
    while (avcodec_receive_frame(decoder.get(), picture.get()) >= 0) {
      ++pictures;
      av_frame_unref(picture.get());
    }
  };
  for (const Packet& packet : packets) {
    if (avcodec_send_packet(decoder.get(), packet.get()) < 0) return Fail("cannot decode");
    receiveAll();
  }
  avcodec_send_packet(decoder.get(), nullptr);
  receiveAll();
  // The plain count is not read here: the caller's read would race as the sanitizer
  // sees it, the workers having ended by atomics.
  const int threads = callbackThreads.load(std::memory_order_relaxed);
  std::printf("DecoderCallbackRace: %d pictures, the callback on %d worker threads\n", pictures,
              threads);
  if (!racy) std::printf("DecoderCallbackRace: %d calls\n", atomicCalls.load());
  if (pictures != kPictures) return Fail("pictures were lost");
  return threads > 1 ? 0 : Fail("the callback ran on fewer than two worker threads");
}
