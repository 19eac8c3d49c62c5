// SPDX-License-Identifier: GPL-3.0-or-later
#include "picture/ToneMapping.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <numeric>
#include <opencv2/core.hpp>
#include <vector>

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/csp.h>
#include <libavutil/mastering_display_metadata.h>
}

#include "common/ConversionContext.h"
#include "common/Messages.h"
#include "unwarp/ImageLoops.h"

namespace vistorb {
namespace {

// Linear light 1.0 is this bright: HDR's reference white (BT.2408, 75 % of HLG's
// signal, 58 % of PQ's), which SDR shows as its white.
constexpr double kReferenceWhiteNits = 203.0;
// HLG's nominal display. PQ without light facts is taken to reach as far, as HDR10
// is mostly mastered for 1000 cd/m2 rather than the 10000 PQ could hold: the default
// curve comes out alike either way (measured), while reinhard and hable, which scale
// every tone by the peak, keep white at 206 and 173 of 255 rather than 193 and 144.
constexpr double kHlgDisplayNits = 1000.0;
constexpr double kPqWithoutFactsNits = 1000.0;
// BT.2100's HLG system gamma for that display.
constexpr double kHlgSystemGamma = 1.2;

// HLG's inverse OETF (BT.2100): scene light for a signal, looked up with linear
// interpolation; signals past the range (limited range's super-whites and
// sub-blacks) are held at its ends.
class HlgSceneLight {
 public:
  static const HlgSceneLight& Table() {
    static const HlgSceneLight table;
    return table;
  }
  float operator()(float signal) const {
    if (!(signal > 0.0f)) return 0.0f;
    const float place = std::clamp(signal, 0.0f, kLargestSignal) * kStepsPerUnit;
    const auto index = static_cast<int>(place);
    const float within = place - static_cast<float>(index);
    return light_[index] + within * (light_[index + 1] - light_[index]);
  }

 private:
  static constexpr float kLargestSignal = 1.1f;
  static constexpr float kStepsPerUnit = 4096.0f;
  static constexpr int kSteps = static_cast<int>(kLargestSignal * kStepsPerUnit);

  HlgSceneLight() : light_(kSteps + 2) {
    constexpr double a = 0.17883277;
    constexpr double b = 1.0 - 4.0 * a;
    const double c = 0.5 - a * std::log(4.0 * a);
    for (int index = 0; index < kSteps + 2; ++index) {
      const double signal = index / static_cast<double>(kStepsPerUnit);
      const double light =
          signal <= 0.5 ? signal * signal / 3.0 : (std::exp((signal - c) / a) + b) / 12.0;
      light_[static_cast<std::size_t>(index)] = static_cast<float>(light);
    }
  }

  std::vector<float> light_;
};

std::string IntegerText(long long value) {
  char text[24];
  const auto [end, error] = std::to_chars(text, text + sizeof text, value);
  return error == std::errc() ? std::string(text, end) : std::string("0");
}

// A number for a filter's text, as a ratio of whole numbers to a millionth. The
// filters read their numbers with the C library's strtod, which follows LC_NUMERIC:
// under a decimal comma "0.9" is refused, and "0,9" would end the filter at the
// comma; "9/10" is an expression of whole numbers that reads alike in every locale.
std::string RatioText(double value) {
  constexpr long long kMillion = 1'000'000;
  const long long millionths = std::llround(value * kMillion);
  const long long divisor = std::gcd(millionths, kMillion);
  const long long denominator = kMillion / divisor;
  std::string text = IntegerText(millionths / divisor);
  if (denominator != 1) text.append("/").append(IntegerText(denominator));
  return text;
}

double ContentLightNits(const AVContentLightMetadata& level) { return level.MaxCLL; }

double MasteringNits(const AVMasteringDisplayMetadata& mastering) {
  return mastering.has_luminance ? av_q2d(mastering.max_luminance) : 0.0;
}

}  // namespace

bool PictureFilter::Make(const AVFrame& like, const std::string& text, int threads) {
  sink_ = nullptr;
  source_ = nullptr;
  graph_.reset(avfilter_graph_alloc());
  filtered_.reset(av_frame_alloc());
  if (!graph_ || !filtered_) {
    failure_ = ErrorText(AVERROR(ENOMEM));
    graph_.reset();
    return false;
  }
  graph_->nb_threads = threads;
  const std::string sourceArguments =
      "video_size=" + IntegerText(like.width) + "x" + IntegerText(like.height) +
      ":pix_fmt=" + IntegerText(like.format) + ":time_base=1/1:pixel_aspect=1/1";
  int result = avfilter_graph_create_filter(&source_, avfilter_get_by_name("buffer"), "in",
                                            sourceArguments.c_str(), nullptr, graph_.get());
  if (result >= 0) {
    result = avfilter_graph_create_filter(&sink_, avfilter_get_by_name("buffersink"), "out",
                                          nullptr, nullptr, graph_.get());
  }
  AVFilterInOut* outputs = avfilter_inout_alloc();
  AVFilterInOut* inputs = avfilter_inout_alloc();
  if (result >= 0 && (!outputs || !inputs)) result = AVERROR(ENOMEM);
  if (result >= 0) {
    // The graph's open ends: its input is fed by the source, its output feeds the sink.
    outputs->name = av_strdup("in");
    outputs->filter_ctx = source_;
    inputs->name = av_strdup("out");
    inputs->filter_ctx = sink_;
    result = avfilter_graph_parse_ptr(graph_.get(), text.c_str(), &inputs, &outputs, nullptr);
  }
  avfilter_inout_free(&inputs);
  avfilter_inout_free(&outputs);
  if (result >= 0) result = avfilter_graph_config(graph_.get(), nullptr);
  if (result < 0) {
    failure_ = ErrorText(result);
    graph_.reset();
    return false;
  }
  return true;
}

AVFrame* PictureFilter::Run(const AVFrame& picture) {
  if (!graph_) return nullptr;
  av_frame_unref(filtered_.get());
  int result = av_buffersrc_write_frame(source_, &picture);
  if (result >= 0) result = av_buffersink_get_frame(sink_, filtered_.get());
  if (result < 0) {
    failure_ = ErrorText(result);
    graph_.reset();
    return nullptr;
  }
  return filtered_.get();
}

void ToneMapping::ReadStreamLight(const AVStream& stream) {
  streamPeakNits_ = 0;
  if (const std::uint8_t* level =
          av_stream_get_side_data(&stream, AV_PKT_DATA_CONTENT_LIGHT_LEVEL, nullptr)) {
    streamPeakNits_ = ContentLightNits(*reinterpret_cast<const AVContentLightMetadata*>(level));
  }
  if (streamPeakNits_ > 0) return;
  if (const std::uint8_t* display =
          av_stream_get_side_data(&stream, AV_PKT_DATA_MASTERING_DISPLAY_METADATA, nullptr)) {
    streamPeakNits_ = MasteringNits(*reinterpret_cast<const AVMasteringDisplayMetadata*>(display));
  }
}

bool ToneMapping::CanMap(const ColourDescription& colours) {
  return colours.matrix != AVCOL_SPC_BT2020_CL;
}

ToneCurve ToneMapping::Curve(ToneMapCurve curve) {
  constexpr double kOwn = std::numeric_limits<double>::quiet_NaN();
  switch (curve) {
    case ToneMapCurve::Hable:
      return {"hable", kOwn};
    case ToneMapCurve::Mobius:
      // The knee, in reference white: the tones below it stay as SDR has them, and
      // white comes out within 2 % of SDR's (bench/tonemap_bench.cpp).
      return {"mobius", 0.9};
    case ToneMapCurve::Reinhard:
      return {"reinhard", kOwn};
    case ToneMapCurve::Clip:
      return {"clip", kOwn};
  }
  return {"clip", kOwn};
}

double ToneMapping::PeakNits(const AVFrame& picture, const ColourDescription& colours,
                             double streamNits) {
  if (colours.transfer == AVCOL_TRC_ARIB_STD_B67) return kHlgDisplayNits;
  if (const AVFrameSideData* light =
          av_frame_get_side_data(&picture, AV_FRAME_DATA_CONTENT_LIGHT_LEVEL)) {
    const double nits =
        ContentLightNits(*reinterpret_cast<const AVContentLightMetadata*>(light->data));
    if (nits > 0) return nits;
  }
  if (const AVFrameSideData* display =
          av_frame_get_side_data(&picture, AV_FRAME_DATA_MASTERING_DISPLAY_METADATA)) {
    const double nits =
        MasteringNits(*reinterpret_cast<const AVMasteringDisplayMetadata*>(display->data));
    if (nits > 0) return nits;
  }
  return streamNits > 0 ? streamNits : kPqWithoutFactsNits;
}

std::string ToneMapping::LightText(const ColourDescription& colours) {
  // zscale takes the code points of the colour values (as FFmpeg numbers them), and
  // every output value is given: what it leaves out it takes from the picture's own
  // tags, which may lack what the description has settled.
  const std::string primaries = IntegerText(colours.primaries);
  std::string text = "zscale=tin=" + IntegerText(colours.transfer) + ":pin=" + primaries +
                     ":min=" + IntegerText(colours.matrix) +
                     ":rin=" + (colours.range == AVCOL_RANGE_JPEG ? "pc" : "tv") +
                     ":p=" + primaries;
  if (colours.transfer == AVCOL_TRC_ARIB_STD_B67) {
    text += ":t=" + IntegerText(colours.transfer);
  } else {
    text += ":t=linear:npl=" + RatioText(kReferenceWhiteNits);
  }
  return text + ",format=gbrpf32le";
}

void ToneMapping::ShowHlg(AVFrame& light, const ColourDescription& colours) {
  const HlgSceneLight& sceneLight = HlgSceneLight::Table();
  const AVLumaCoefficients* luma = av_csp_luma_coeffs_from_avcsp(colours.matrix);
  if (!luma) luma = av_csp_luma_coeffs_from_avcsp(AVCOL_SPC_BT2020_NCL);
  const auto red = static_cast<float>(av_q2d(luma->cr));
  const auto green = static_cast<float>(av_q2d(luma->cg));
  const auto blue = static_cast<float>(av_q2d(luma->cb));
  constexpr auto kGammaLess1 = static_cast<float>(kHlgSystemGamma - 1.0);
  constexpr auto kScale = static_cast<float>(kHlgDisplayNits / kReferenceWhiteNits);
  RunImageLoop(cv::Range(0, light.height), [&](const cv::Range& rows) {
    for (int y = rows.start; y < rows.end; ++y) {
      // Planar RGB is stored G, B, R.
      auto* g = reinterpret_cast<float*>(light.data[0] + y * light.linesize[0]);
      auto* b = reinterpret_cast<float*>(light.data[1] + y * light.linesize[1]);
      auto* r = reinterpret_cast<float*>(light.data[2] + y * light.linesize[2]);
      for (int x = 0; x < light.width; ++x) {
        const float sceneRed = sceneLight(r[x]);
        const float sceneGreen = sceneLight(g[x]);
        const float sceneBlue = sceneLight(b[x]);
        const float luminance = red * sceneRed + green * sceneGreen + blue * sceneBlue;
        const float gain = luminance > 0 ? kScale * std::pow(luminance, kGammaLess1) : 0.0f;
        r[x] = sceneRed * gain;
        g[x] = sceneGreen * gain;
        b[x] = sceneBlue * gain;
      }
    }
  });
  light.color_trc = AVCOL_TRC_LINEAR;
}

std::string ToneMapping::PrimariesText(const ColourDescription& colours) {
  return "zscale=tin=linear:pin=" + IntegerText(colours.primaries) +
         ":min=gbr:rin=pc:t=linear:p=bt709";
}

std::string ToneMapping::CurveText(const ToneCurve& curve, double peak) {
  std::string text = std::string("tonemap=tonemap=") + curve.name;
  if (!std::isnan(curve.parameter)) text += ":param=" + RatioText(curve.parameter);
  // No desaturation: the curve scales each pixel's channels alike, so hues stay.
  return text + ":desat=0:peak=" + RatioText(std::max(1.0, peak));
}

std::string ToneMapping::SdrText() {
  return "zscale=tin=linear:pin=bt709:t=bt709:p=bt709:m=bt709:r=pc,format=gbrp";
}

bool ToneMapping::Make(const AVFrame& picture, const ColourDescription& colours) {
  width_ = 0;
  sdr_ = PictureFilter();
  if (!light_.Make(picture, LightText(colours), threads_)) {
    failure_ = light_.failure();
    return false;
  }
  width_ = picture.width;
  height_ = picture.height;
  format_ = picture.format;
  colours_ = colours;
  peak_ = PeakNits(picture, colours, streamPeakNits_) / kReferenceWhiteNits;
  return true;
}

const AVFrame* ToneMapping::Map(const AVFrame& picture, const ColourDescription& colours) {
  if (!CanMap(colours)) {
    failure_ = messages::kConstantLuminanceReason;
    return nullptr;
  }
  if (!light_.Made() || picture.width != width_ || picture.height != height_ ||
      picture.format != format_ || colours != colours_) {
    if (!Make(picture, colours)) return nullptr;
  }
  AVFrame* light = light_.Run(picture);
  if (light && colours.transfer == AVCOL_TRC_ARIB_STD_B67) {
    if (av_frame_make_writable(light) < 0) {
      failure_ = ErrorText(AVERROR(ENOMEM));
      return nullptr;
    }
    ShowHlg(*light, colours);
  }
  if (light && !sdr_.Made()) {
    const std::string text =
        PrimariesText(colours) + "," + CurveText(curve_, peak_) + "," + SdrText();
    if (!sdr_.Make(*light, text, threads_)) {
      failure_ = sdr_.failure();
      return nullptr;
    }
  }
  const AVFrame* mapped = light ? sdr_.Run(*light) : nullptr;
  // A graph that failed once is made again for the next picture.
  if (!mapped) failure_ = light ? sdr_.failure() : light_.failure();
  return mapped;
}

}  // namespace vistorb
