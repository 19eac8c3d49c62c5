// SPDX-License-Identifier: GPL-3.0-or-later
#include "transcode/ToneMapping.h"

#include <algorithm>
#include <cstdio>

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/mastering_display_metadata.h>
}

#include "transcode/ConversionContext.h"

namespace vistorb {
namespace {

// Linear light 1.0 is this bright: HDR's reference white (BT.2408, 75 % of HLG's
// signal), which SDR shows as its white; every curve then keeps the tones below it
// where SDR has them and maps only the brighter ones down.
constexpr double kReferenceWhiteNits = 203.0;
// zscale shows HLG on a display of this peak; PQ without metadata reaches 10000.
constexpr double kHlgDisplayNits = 1000.0;
constexpr double kPqPeakNits = 10000.0;

const char* CurveName(ToneMapCurve curve) {
  switch (curve) {
    case ToneMapCurve::Hable:
      return "hable";
    case ToneMapCurve::Mobius:
      return "mobius";
    case ToneMapCurve::Reinhard:
      return "reinhard";
    case ToneMapCurve::Clip:
      return "clip";
  }
  return "mobius";
}

// The brightest the picture may hold: its content light level, else its mastering
// display's peak, else the transfer's own.
double PeakNits(const AVFrame& picture, const ColourDescription& colours) {
  if (colours.transfer == AVCOL_TRC_ARIB_STD_B67) return kHlgDisplayNits;
  if (const AVFrameSideData* light =
          av_frame_get_side_data(&picture, AV_FRAME_DATA_CONTENT_LIGHT_LEVEL)) {
    const auto* level = reinterpret_cast<const AVContentLightMetadata*>(light->data);
    if (level->MaxCLL > 0) return level->MaxCLL;
  }
  if (const AVFrameSideData* display =
          av_frame_get_side_data(&picture, AV_FRAME_DATA_MASTERING_DISPLAY_METADATA)) {
    const auto* mastering = reinterpret_cast<const AVMasteringDisplayMetadata*>(display->data);
    if (mastering->has_luminance && av_q2d(mastering->max_luminance) > 0) {
      return av_q2d(mastering->max_luminance);
    }
  }
  return kPqPeakNits;
}

}  // namespace

std::string ToneMapping::FilterText(const ColourDescription& colours, ToneMapCurve curve,
                                    double peakNits) {
  // zscale takes the code points of the colour values (as FFmpeg numbers them); the
  // pictures' own tags may lack what the description has settled.
  char text[512];
  std::snprintf(text, sizeof text,
                "zscale=tin=%d:pin=%d:min=%d:rin=%s:t=linear:p=%d:npl=%g,format=gbrpf32le,"
                "zscale=p=bt709,tonemap=tonemap=%s:desat=0:peak=%g,"
                "zscale=t=bt709:m=bt709:r=pc,format=gbrp",
                static_cast<int>(colours.transfer), static_cast<int>(colours.primaries),
                static_cast<int>(colours.matrix), colours.range == AVCOL_RANGE_JPEG ? "pc" : "tv",
                static_cast<int>(colours.primaries), kReferenceWhiteNits, CurveName(curve),
                std::max(1.0, peakNits / kReferenceWhiteNits));
  return text;
}

bool ToneMapping::Make(const AVFrame& picture, const ColourDescription& colours) {
  sink_ = nullptr;
  source_ = nullptr;
  graph_.reset(avfilter_graph_alloc());
  mapped_.reset(av_frame_alloc());
  if (!graph_ || !mapped_) {
    failure_ = ErrorText(AVERROR(ENOMEM));
    return false;
  }
  graph_->nb_threads = threads_;
  char sourceArguments[256];
  std::snprintf(sourceArguments, sizeof sourceArguments,
                "video_size=%dx%d:pix_fmt=%d:time_base=1/1:pixel_aspect=1/1", picture.width,
                picture.height, picture.format);
  int result = avfilter_graph_create_filter(&source_, avfilter_get_by_name("buffer"), "in",
                                            sourceArguments, nullptr, graph_.get());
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
    const std::string text = FilterText(colours, curve_, PeakNits(picture, colours));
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
  width_ = picture.width;
  height_ = picture.height;
  format_ = picture.format;
  colours_ = colours;
  return true;
}

const AVFrame* ToneMapping::Map(const AVFrame& picture, const ColourDescription& colours) {
  if (!graph_ || picture.width != width_ || picture.height != height_ ||
      picture.format != format_ || colours != colours_) {
    if (!Make(picture, colours)) return nullptr;
  }
  av_frame_unref(mapped_.get());
  int result = av_buffersrc_write_frame(source_, &picture);
  if (result >= 0) result = av_buffersink_get_frame(sink_, mapped_.get());
  if (result < 0) {
    failure_ = ErrorText(result);
    // A graph that failed once is made again for the next picture.
    graph_.reset();
    return nullptr;
  }
  return mapped_.get();
}

}  // namespace vistorb
