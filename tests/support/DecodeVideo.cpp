// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/DecodeVideo.h"

#include <cstring>

#include "tests/support/MediaFile.h"
#include "transcode/FfmpegPtr.h"

namespace vistorb::testing {

bool VisitPictures(const std::string& path, const std::function<bool(const AVFrame&)>& visitor) {
  FormatInput input = OpenMediaInput(path);
  if (!input) return false;
  const AVCodec* codec = nullptr;
  const int streamIndex = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
  if (streamIndex < 0) return false;
  CodecContext decoder(avcodec_alloc_context3(codec));
  if (!decoder ||
      avcodec_parameters_to_context(decoder.get(), input->streams[streamIndex]->codecpar) < 0 ||
      avcodec_open2(decoder.get(), codec, nullptr) < 0) {
    return false;
  }
  Packet packet(av_packet_alloc());
  Frame frame(av_frame_alloc());
  bool wanted = true;
  auto receive = [&] {
    while (wanted && avcodec_receive_frame(decoder.get(), frame.get()) >= 0) {
      wanted = visitor(*frame);
      av_frame_unref(frame.get());
    }
  };
  while (wanted && av_read_frame(input.get(), packet.get()) >= 0) {
    if (packet->stream_index == streamIndex) avcodec_send_packet(decoder.get(), packet.get());
    av_packet_unref(packet.get());
    receive();
  }
  avcodec_send_packet(decoder.get(), nullptr);
  receive();
  return true;
}

std::vector<cv::Mat> DecodeVideoAsBgr(const std::string& path) {
  std::vector<cv::Mat> pictures;
  VisitPictures(path, [&](const AVFrame& frame) {
    // swscale may write a few bytes past the last pixel: one spare row takes them.
    cv::Mat padded(frame.height + 1, frame.width, CV_8UC3);
    cv::Mat bgr = padded.rowRange(0, frame.height);
    SwsContextPtr scaler(sws_getContext(
        frame.width, frame.height, static_cast<AVPixelFormat>(frame.format), frame.width,
        frame.height, AV_PIX_FMT_BGR24, SWS_POINT, nullptr, nullptr, nullptr));
    std::uint8_t* planes[4] = {bgr.data, nullptr, nullptr, nullptr};
    const int linesizes[4] = {static_cast<int>(bgr.step[0]), 0, 0, 0};
    sws_scale(scaler.get(), frame.data, frame.linesize, 0, frame.height, planes, linesizes);
    pictures.push_back(bgr);
    return true;
  });
  return pictures;
}

namespace {

std::vector<std::uint8_t> CopyPlane(const AVFrame& frame, int plane, int width, int height) {
  std::vector<std::uint8_t> copy(static_cast<std::size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    std::memcpy(copy.data() + static_cast<std::size_t>(y) * width,
                frame.data[plane] + static_cast<std::ptrdiff_t>(y) * frame.linesize[plane], width);
  }
  return copy;
}

DecodedPicture CopyPicture(const AVFrame& frame) {
  const int chromaWidth = (frame.width + 1) / 2;
  const int chromaHeight = (frame.height + 1) / 2;
  return {frame.width, frame.height, CopyPlane(frame, 0, frame.width, frame.height),
          CopyPlane(frame, 1, chromaWidth, chromaHeight),
          CopyPlane(frame, 2, chromaWidth, chromaHeight)};
}

}  // namespace

std::vector<DecodedPicture> DecodeFirstPictures(const std::string& path, int count) {
  std::vector<DecodedPicture> pictures;
  if (count <= 0) return pictures;
  VisitPictures(path, [&](const AVFrame& frame) {
    pictures.push_back(CopyPicture(frame));
    return static_cast<int>(pictures.size()) < count;
  });
  return pictures;
}

}  // namespace vistorb::testing
