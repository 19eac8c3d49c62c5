// SPDX-License-Identifier: GPL-3.0-or-later
// vistorb-unwrap-raw INPUT OUTPUT [linear] [--max-width N]: the pictures that Vistorb's
// encoder is given for INPUT (default settings: Cylinder, full width; --max-width as
// vistorb-convert takes it), as raw YUV 4:2:0, one after another, for timing the
// encoder alone (bench/throughput-bench.sh, bench/max-width-bench.sh). The road is the
// pipeline's own: the same conversion to BGR, the same engine and the same conversion
// to YUV. Prints the picture size as WxH, and on a second line the rows the strip
// takes in it as "strip TOP HEIGHT" (for a peer that puts its picture there). Exit
// status 0 on success, 1 on failure, 2 for bad usage.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "common/FfmpegPtr.h"
#include "picture/BgrConversion.h"
#include "picture/YuvConversion.h"
#include "plan/ThreadPlan.h"
#include "unwarp/UnwarpEngine.h"

namespace vistorb {
namespace {

struct Unwrapper {
  std::FILE* output = nullptr;
  Sampling sampling = Sampling::Nearest;
  std::int32_t maxWidth = 0;
  BgrConversion bgr{PlanThreads(TranscodeOptions{}).scalerThreads};
  std::unique_ptr<UnwarpEngine> engine;
  YuvConversion yuv;
  Frame picture;
  cv::Mat canvas;

  bool Write(const AVFrame& decoded) {
    const cv::Mat image = bgr.Convert(decoded);
    if (image.empty()) return false;
    if (!engine) {
      engine = CreateUnwarpEngine(image, 0.0f, false, {}, sampling, {}, maxWidth);
      if (!engine || engine->outWidth() <= 0) return false;
      const cv::Rect placement = engine->placement();
      if (!yuv.Make(engine->outWidth(), engine->outHeight(), placement.y, placement.height)) {
        return false;
      }
      picture.reset(av_frame_alloc());
      picture->format = AV_PIX_FMT_YUV420P;
      picture->width = engine->outWidth();
      picture->height = engine->outHeight();
      if (av_frame_get_buffer(picture.get(), 32) < 0) return false;
      std::printf("%dx%d\nstrip %d %d\n", picture->width, picture->height, placement.y,
                  placement.height);
    }
    if (engine->UnwarpFrame(image, canvas) != UnwarpResult::Ok) return false;
    yuv.ConvertWhole(canvas.data, static_cast<int>(canvas.step[0]), *picture);
    for (int plane = 0; plane < 3; ++plane) {
      const int rows = plane == 0 ? picture->height : picture->height / 2;
      const int bytes = plane == 0 ? picture->width : picture->width / 2;
      for (int row = 0; row < rows; ++row) {
        const std::size_t size = static_cast<std::size_t>(bytes);
        if (std::fwrite(picture->data[plane] + row * picture->linesize[plane], 1, size, output) !=
            size) {
          return false;
        }
      }
    }
    return true;
  }
};

int Run(const std::string& inputPath, const std::string& outputPath, Sampling sampling,
        std::int32_t maxWidth) {
  AVFormatContext* opened = nullptr;
  if (avformat_open_input(&opened, inputPath.c_str(), nullptr, nullptr) < 0) return EXIT_FAILURE;
  const FormatInput input(opened);
  if (avformat_find_stream_info(input.get(), nullptr) < 0) return EXIT_FAILURE;
  const int stream = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (stream < 0) return EXIT_FAILURE;
  const AVCodecParameters& parameters = *input->streams[stream]->codecpar;
  const AVCodec* codec = avcodec_find_decoder(parameters.codec_id);
  const CodecContext decoder(codec ? avcodec_alloc_context3(codec) : nullptr);
  if (!decoder || avcodec_parameters_to_context(decoder.get(), &parameters) < 0 ||
      avcodec_open2(decoder.get(), codec, nullptr) < 0) {
    return EXIT_FAILURE;
  }
  Unwrapper unwrapper;
  unwrapper.sampling = sampling;
  unwrapper.maxWidth = maxWidth;
  unwrapper.output = std::fopen(outputPath.c_str(), "wb");
  if (!unwrapper.output) return EXIT_FAILURE;
  const Packet packet(av_packet_alloc());
  const Frame decoded(av_frame_alloc());
  bool ok = packet && decoded;
  bool reading = true;
  while (ok) {
    reading = reading && av_read_frame(input.get(), packet.get()) >= 0;
    if (reading && packet->stream_index != stream) {
      av_packet_unref(packet.get());
      continue;
    }
    avcodec_send_packet(decoder.get(), reading ? packet.get() : nullptr);
    av_packet_unref(packet.get());
    int received = 0;
    while ((received = avcodec_receive_frame(decoder.get(), decoded.get())) >= 0) {
      ok = ok && unwrapper.Write(*decoded);
      av_frame_unref(decoded.get());
    }
    if (received == AVERROR_EOF) break;
  }
  ok = std::fclose(unwrapper.output) == 0 && ok;
  return ok ? EXIT_SUCCESS : EXIT_FAILURE;
}

}  // namespace
}  // namespace vistorb

int main(int argc, char** argv) {
  vistorb::Sampling sampling = vistorb::Sampling::Nearest;
  std::int32_t maxWidth = 0;
  bool usage = argc < 3;
  for (int index = 3; index < argc && !usage; ++index) {
    const std::string argument = argv[index];
    if (argument == "linear") {
      sampling = vistorb::Sampling::Linear;
    } else if (argument == "--max-width" && index + 1 < argc) {
      maxWidth = std::atoi(argv[++index]);
      usage = maxWidth < 16;
    } else {
      usage = true;
    }
  }
  if (usage) {
    std::fprintf(stderr, "Usage: vistorb-unwrap-raw INPUT OUTPUT [linear] [--max-width N]\n");
    return 2;
  }
  return vistorb::Run(argv[1], argv[2], sampling, maxWidth);
}
