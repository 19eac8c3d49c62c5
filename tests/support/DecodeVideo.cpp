// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/DecodeVideo.h"

#include <cstring>
#include <utility>

#include "common/FfmpegPtr.h"
#include "picture/PackedBgr.h"
#include "tests/support/MediaFile.h"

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
    SwsContextPtr scaler(sws_getContext(
        frame.width, frame.height, static_cast<AVPixelFormat>(frame.format), frame.width,
        frame.height, AV_PIX_FMT_BGR24, SWS_POINT, nullptr, nullptr, nullptr));
    PackedBgr bgr;
    if (!scaler || !bgr.Make(frame.width, frame.height)) return false;
    const cv::Mat picture = bgr.Scale(*scaler, frame);
    if (picture.empty()) return false;
    pictures.push_back(picture.clone());
    return true;
  });
  return pictures;
}

namespace {

// The plain format of a yuvj* one, whose full range is set on the scaler instead.
AVPixelFormat WithoutRange(AVPixelFormat format, bool& fullRange) {
  const std::pair<AVPixelFormat, AVPixelFormat> jpegFormats[] = {
      {AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_YUV420P},
      {AV_PIX_FMT_YUVJ422P, AV_PIX_FMT_YUV422P},
      {AV_PIX_FMT_YUVJ444P, AV_PIX_FMT_YUV444P},
      {AV_PIX_FMT_YUVJ440P, AV_PIX_FMT_YUV440P},
  };
  for (const auto& [jpeg, plain] : jpegFormats) {
    if (format == jpeg) {
      fullRange = true;
      return plain;
    }
  }
  return format;
}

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

cv::Mat DecodeFirstPictureAsShown(const std::string& path) {
  cv::Mat bgr;
  VisitPictures(path, [&](const AVFrame& frame) {
    bool fullRange = frame.color_range == AVCOL_RANGE_JPEG;
    const AVPixelFormat format = WithoutRange(static_cast<AVPixelFormat>(frame.format), fullRange);
    AVColorSpace matrix = frame.colorspace;
    if (matrix == AVCOL_SPC_UNSPECIFIED || matrix == AVCOL_SPC_RESERVED) {
      matrix = frame.width >= 1280 ? AVCOL_SPC_BT709 : AVCOL_SPC_BT470BG;
    }
    // Accurate rounding keeps swscale off its fast path.
    SwsContextPtr scaler(sws_getContext(
        frame.width, frame.height, format, frame.width, frame.height, AV_PIX_FMT_BGR24,
        SWS_BILINEAR | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr));
    if (!scaler) return false;
    const int* coefficients = sws_getCoefficients(matrix);
    sws_setColorspaceDetails(scaler.get(), coefficients, fullRange ? 1 : 0, coefficients, 1, 0,
                             1 << 16, 1 << 16);
    // One spare row takes what swscale may write past the last pixel.
    cv::Mat padded(frame.height + 1, frame.width, CV_8UC3, cv::Scalar::all(0));
    std::uint8_t* planes[4] = {padded.data, nullptr, nullptr, nullptr};
    const int linesizes[4] = {static_cast<int>(padded.step[0]), 0, 0, 0};
    sws_scale(scaler.get(), frame.data, frame.linesize, 0, frame.height, planes, linesizes);
    bgr = padded.rowRange(0, frame.height).clone();
    return false;
  });
  return bgr;
}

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
