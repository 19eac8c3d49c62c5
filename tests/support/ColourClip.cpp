// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/ColourClip.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numbers>

#include "common/FfmpegPtr.h"

extern "C" {
#include <libavutil/error.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

namespace vistorb::testing {
namespace {

// Red, green, blue, yellow, cyan, magenta, three greys, skin, brown, purple.
constexpr int kSectorColoursRgb[12][3] = {{200, 40, 40},   {40, 160, 40},  {40, 60, 200},
                                          {210, 200, 60},  {60, 190, 200}, {190, 60, 190},
                                          {128, 128, 128}, {90, 90, 90},   {230, 230, 230},
                                          {200, 150, 120}, {120, 80, 40},  {100, 60, 140}};
constexpr double kOuterRingBrightness = 0.6;

std::string Error(const std::string& doing, int error) {
  char reason[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(error, reason, sizeof reason);
  return doing + ": " + reason;
}

const int* Coefficients(AVColorSpace matrix) {
  switch (matrix) {
    case AVCOL_SPC_BT709:
      return sws_getCoefficients(SWS_CS_ITU709);
    case AVCOL_SPC_BT2020_NCL:
      return sws_getCoefficients(SWS_CS_BT2020);
    default:
      return sws_getCoefficients(SWS_CS_ITU601);
  }
}

// SDR pictures: the scene through swscale with the encoding's matrix and range.
bool ConvertSdr(const cv::Mat& scene, const ColourEncoding& encoding, AVFrame& frame) {
  SwsContextPtr scaler(sws_getContext(
      scene.cols, scene.rows, AV_PIX_FMT_BGR24, scene.cols, scene.rows, encoding.format,
      SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INP, nullptr, nullptr, nullptr));
  if (!scaler) return false;
  const int* table = Coefficients(encoding.matrix);
  sws_setColorspaceDetails(scaler.get(), table, 1, table,
                           encoding.range == AVCOL_RANGE_JPEG ? 1 : 0, 0, 1 << 16, 1 << 16);
  const std::uint8_t* planes[4] = {scene.data, nullptr, nullptr, nullptr};
  const int steps[4] = {static_cast<int>(scene.step[0]), 0, 0, 0};
  sws_scale(scaler.get(), planes, steps, 0, scene.rows, frame.data, frame.linesize);
  return true;
}

// The light an SDR display shows for a level (BT.1886, black at 0), and back.
double SdrDisplayLight(double level) { return std::pow(level, 2.4); }
double SdrLevel(double light) { return std::pow(std::clamp(light, 0.0, 1.0), 1.0 / 2.4); }

double HlgCurve(double light) {
  constexpr double a = 0.17883277;
  constexpr double b = 1.0 - 4.0 * a;
  const double c = 0.5 - a * std::log(4.0 * a);
  return light <= 1.0 / 12.0 ? std::sqrt(3.0 * light) : a * std::log(12.0 * light - b) + c;
}

// HLG's display in BT.2100: 1000 cd/m2 at the top of its signal, system gamma 1.2.
constexpr double kHlgDisplayNits = 1000.0;
constexpr double kHlgSystemGamma = 1.2;

// The signal of one pixel's display light (BT.2020 primaries, cd/m2) in the
// encoding's transfer: PQ directly; HLG back through its display's system gamma to
// scene light first.
void HdrSignal(const double nits[3], AVColorTransferCharacteristic transfer, double signal[3]) {
  if (transfer == AVCOL_TRC_SMPTE2084) {
    for (int channel = 0; channel < 3; ++channel) signal[channel] = PqCurve(nits[channel]);
    return;
  }
  double display[3];
  for (int channel = 0; channel < 3; ++channel) {
    display[channel] = std::min(1.0, nits[channel] / kHlgDisplayNits);
  }
  const double displayLuminance = 0.2627 * display[0] + 0.6780 * display[1] + 0.0593 * display[2];
  const double toScene = displayLuminance > 0
                             ? std::pow(displayLuminance, (1.0 - kHlgSystemGamma) / kHlgSystemGamma)
                             : 0;
  for (int channel = 0; channel < 3; ++channel) {
    signal[channel] = HlgCurve(std::min(1.0, display[channel] * toScene));
  }
}

// HLG or PQ BT.2020 by hand (BT.2100): the scene's display light in BT.2020
// primaries, its white at reference white, through the transfer and the BT.2020
// matrix into limited-range 4:2:0 of the format's depth (8 or 10 bits).
void ConvertHdr(const cv::Mat& light, const ColourEncoding& encoding, AVFrame& frame) {
  constexpr double kToBt2020[3][3] = {
      {0.6274, 0.3293, 0.0433}, {0.0691, 0.9195, 0.0114}, {0.0164, 0.0880, 0.8956}};
  const int depth = av_pix_fmt_desc_get(encoding.format)->comp[0].depth;
  const double scale = std::ldexp(1.0, depth - 8);
  const bool wide = depth > 8;
  const auto store = [&](std::uint8_t* row, int x, double value) {
    const long code = std::lround(value * scale);
    if (wide) {
      reinterpret_cast<std::uint16_t*>(row)[x] = static_cast<std::uint16_t>(code);
    } else {
      row[x] = static_cast<std::uint8_t>(code);
    }
  };
  const int width = light.cols;
  const int height = light.rows;
  cv::Mat blueDifference(height, width, CV_64F);
  cv::Mat redDifference(height, width, CV_64F);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const cv::Vec3d bgr = light.at<cv::Vec3d>(y, x);
      const double rgb[3] = {bgr[2], bgr[1], bgr[0]};
      double nits[3];
      for (int row = 0; row < 3; ++row) {
        nits[row] = kReferenceWhiteNits * (kToBt2020[row][0] * rgb[0] + kToBt2020[row][1] * rgb[1] +
                                           kToBt2020[row][2] * rgb[2]);
      }
      double signal[3];
      HdrSignal(nits, encoding.transfer, signal);
      const double lumaSignal = 0.2627 * signal[0] + 0.6780 * signal[1] + 0.0593 * signal[2];
      store(frame.data[0] + y * frame.linesize[0], x, 16.0 + 219.0 * lumaSignal);
      blueDifference.at<double>(y, x) = (signal[2] - lumaSignal) / 1.8814;
      redDifference.at<double>(y, x) = (signal[0] - lumaSignal) / 1.4746;
    }
  }
  for (int y = 0; y < height / 2; ++y) {
    for (int x = 0; x < width / 2; ++x) {
      const cv::Rect block(2 * x, 2 * y, 2, 2);
      store(frame.data[1] + y * frame.linesize[1], x,
            128.0 + 224.0 * cv::mean(blueDifference(block))[0]);
      store(frame.data[2] + y * frame.linesize[2], x,
            128.0 + 224.0 * cv::mean(redDifference(block))[0]);
    }
  }
}

// x265's HDR10 metadata for PQ: the content light level and a BT.2020 mastering
// display (its primaries and white point in 0.00002, its luminance in 0.0001 cd/m2).
std::string HdrMetadataParameters(const ColourSceneLight& light) {
  std::string parameters;
  if (light.maxContentLight > 0) {
    parameters += ":max-cll=" + std::to_string(light.maxContentLight) + "," +
                  std::to_string(std::max(1, light.maxContentLight / 4));
  }
  if (light.masteringPeak > 0) {
    parameters += ":master-display=G(8500,39850)B(6550,2300)R(35400,14600)WP(15635,16450)L(" +
                  std::to_string(light.masteringPeak * 10000LL) + ",50)";
  }
  return parameters;
}

}  // namespace

// SMPTE ST 2084's constants.
constexpr double kPqM1 = 2610.0 / 16384.0;
constexpr double kPqM2 = 2523.0 / 4096.0 * 128.0;
constexpr double kPqC1 = 3424.0 / 4096.0;
constexpr double kPqC2 = 2413.0 / 4096.0 * 32.0;
constexpr double kPqC3 = 2392.0 / 4096.0 * 32.0;

double PqCurve(double nits) {
  const double share = std::pow(std::clamp(nits / 10000.0, 0.0, 1.0), kPqM1);
  return std::pow((kPqC1 + kPqC2 * share) / (1.0 + kPqC3 * share), kPqM2);
}

double PqNits(double signal) {
  const double power = std::pow(std::clamp(signal, 0.0, 1.0), 1.0 / kPqM2);
  return 10000.0 * std::pow(std::max(power - kPqC1, 0.0) / (kPqC2 - kPqC3 * power), 1.0 / kPqM1);
}

cv::Mat ColourSceneLinear(int width, int height, const ColourSceneLight& light) {
  cv::Mat scene = cv::Mat::zeros(height, width, CV_64FC3);
  const double centreX = width / 2.0;
  const double centreY = height / 2.0;
  const double radius = height * 5 / 12;
  const int sectors = static_cast<int>(std::size(kSectorColoursRgb));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const double dx = x + 0.5 - centreX;
      const double dy = y + 0.5 - centreY;
      const double distance = std::hypot(dx, dy);
      if (distance >= radius) continue;
      double angle = std::atan2(dy, dx);
      if (angle < 0) angle += 2.0 * std::numbers::pi;
      const double turn = angle / (2.0 * std::numbers::pi);
      if (light.ringPeak > 0 && distance >= kRingInnerRadius * radius) {
        const double white = std::pow(std::max(1.0, light.ringPeak), turn);
        scene.at<cv::Vec3d>(y, x) = cv::Vec3d(white, white, white);
        continue;
      }
      const int sector = std::min(sectors - 1, static_cast<int>(turn * sectors));
      const int* rgb = kSectorColoursRgb[sector];
      const double brightness = distance < radius / 2 ? 1.0 : kOuterRingBrightness;
      cv::Vec3d& pixel = scene.at<cv::Vec3d>(y, x);
      for (int channel = 0; channel < 3; ++channel) {
        const int level = cv::saturate_cast<std::uint8_t>(rgb[2 - channel] * brightness);
        pixel[channel] = SdrDisplayLight(level / 255.0);
      }
    }
  }
  return scene;
}

cv::Mat ColourScene(int width, int height, const ColourSceneLight& light) {
  const cv::Mat linear = ColourSceneLinear(width, height, light);
  cv::Mat scene(height, width, CV_8UC3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const cv::Vec3d pixel = linear.at<cv::Vec3d>(y, x);
      for (int channel = 0; channel < 3; ++channel) {
        scene.at<cv::Vec3b>(y, x)[channel] =
            static_cast<std::uint8_t>(std::lround(255.0 * SdrLevel(pixel[channel])));
      }
    }
  }
  return scene;
}

std::string WriteColourClip(const std::string& path, const ColourEncoding& encoding, int width,
                            int height, int frameCount, const ColourSceneLight& light) {
  const AVCodec* codec = avcodec_find_encoder_by_name(encoding.encoder);
  if (!codec) return std::string("no encoder ") + encoding.encoder;
  AVFormatContext* rawOutput = nullptr;
  if (const int error = avformat_alloc_output_context2(&rawOutput, nullptr, nullptr, path.c_str());
      error < 0) {
    return Error("no container for " + path, error);
  }
  FormatOutput output(rawOutput);
  CodecContext context(avcodec_alloc_context3(codec));
  context->width = width;
  context->height = height;
  context->pix_fmt = encoding.format;
  context->time_base = {1, 10};
  context->framerate = {10, 1};
  context->thread_count = 1;
  context->color_range = encoding.range;
  if (encoding.tagged) {
    context->colorspace = encoding.matrix;
    context->color_primaries = encoding.primaries;
    context->color_trc = encoding.transfer;
  }
  if (output->oformat->flags & AVFMT_GLOBALHEADER) context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  // Lossless, or nearly (MJPEG at its finest quantiser): the clips differ only in
  // how their colours are written.
  AVDictionary* options = nullptr;
  av_dict_set(&options, "preset", "ultrafast", 0);
  av_dict_set(&options, "qp", "0", 0);
  const std::string x265Parameters =
      "lossless=1:bframes=0:log-level=error" + HdrMetadataParameters(light);
  av_dict_set(&options, "x265-params", x265Parameters.c_str(), 0);
  if (codec->id == AV_CODEC_ID_MJPEG) {
    context->flags |= AV_CODEC_FLAG_QSCALE;
    context->global_quality = FF_QP2LAMBDA;
    context->qmin = 1;
    context->qmax = 1;
  }
  const int opened = avcodec_open2(context.get(), codec, &options);
  av_dict_free(&options);
  if (opened < 0) return Error(std::string("cannot open ") + encoding.encoder, opened);
  AVStream* stream = avformat_new_stream(output.get(), nullptr);
  if (!stream || avcodec_parameters_from_context(stream->codecpar, context.get()) < 0) {
    return "no stream";
  }
  stream->time_base = context->time_base;
  if (const int error = avio_open(&output->pb, path.c_str(), AVIO_FLAG_WRITE); error < 0) {
    return Error("cannot open " + path, error);
  }
  if (const int error = avformat_write_header(output.get(), nullptr); error < 0) {
    return Error("header", error);
  }

  Frame frame(av_frame_alloc());
  frame->format = encoding.format;
  frame->width = width;
  frame->height = height;
  if (av_frame_get_buffer(frame.get(), 0) < 0) return "out of memory";
  if (encoding.transfer == AVCOL_TRC_ARIB_STD_B67 || encoding.transfer == AVCOL_TRC_SMPTE2084) {
    ConvertHdr(ColourSceneLinear(width, height, light), encoding, *frame);
  } else if (!ConvertSdr(ColourScene(width, height, light), encoding, *frame)) {
    return "no conversion into the encoding";
  }
  Packet packet(av_packet_alloc());
  std::string failure;
  auto writePackets = [&] {
    while (failure.empty() && avcodec_receive_packet(context.get(), packet.get()) >= 0) {
      if (packet->duration <= 0) packet->duration = 1;
      // No encoder here reorders the pictures (x264's ultrafast and x265 here have
      // no B-frames), and x265 may leave its first packets' decoding time unset.
      packet->dts = packet->pts;
      av_packet_rescale_ts(packet.get(), context->time_base, stream->time_base);
      packet->stream_index = stream->index;
      if (const int error = av_interleaved_write_frame(output.get(), packet.get()); error < 0) {
        failure = Error("writing", error);
      }
    }
  };
  for (int index = 0; failure.empty() && index < frameCount; ++index) {
    frame->pts = index;
    if (const int error = avcodec_send_frame(context.get(), frame.get()); error < 0) {
      return Error("encoding", error);
    }
    writePackets();
  }
  avcodec_send_frame(context.get(), nullptr);
  writePackets();
  if (!failure.empty()) return failure;
  if (const int error = av_write_trailer(output.get()); error < 0) return Error("trailer", error);
  return {};
}

}  // namespace vistorb::testing
