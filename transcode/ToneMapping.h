// SPDX-License-Identifier: GPL-3.0-or-later
// HDR pictures (PQ or HLG) into SDR BT.709 before the unwarp: libavfilter's zscale
// takes them to linear light, where tonemap maps the peak down and zscale converts
// the primaries and applies the BT.709 curve. One filter graph, made for a picture
// size, format and description, and made again when a picture comes in another.
//
// Threads: the conversion's reading side only (the graph runs threads of its own).
#pragma once

#include <memory>
#include <string>

extern "C" {
#include <libavfilter/avfilter.h>
}

#include "transcode/ColourDescription.h"
#include "transcode/FfmpegPtr.h"
#include "transcode/TranscodeOptions.h"

namespace vistorb {

using FilterGraph = std::unique_ptr<AVFilterGraph, Deleter<avfilter_graph_free>>;

class ToneMapping {
 public:
  // threads: the graph's, as the decoder's (0: as many as the library chooses).
  ToneMapping(ToneMapCurve curve, int threads) : curve_(curve), threads_(threads) {}

  // The picture (described by colours, which is HDR) in 8-bit planar RGB, SDR
  // BT.709; valid until the next call. Null on failure, with the library's reason in
  // failure().
  const AVFrame* Map(const AVFrame& picture, const ColourDescription& colours);
  const std::string& failure() const { return failure_; }

  // The graph's text for pictures so described, whose brightest is peakNits.
  static std::string FilterText(const ColourDescription& colours, ToneMapCurve curve,
                                double peakNits);

 private:
  bool Make(const AVFrame& picture, const ColourDescription& colours);

  const ToneMapCurve curve_;
  const int threads_;
  std::string failure_;
  int width_ = 0;
  int height_ = 0;
  int format_ = -1;
  ColourDescription colours_;
  // Made in this order, freed in the reverse one; the filters belong to the graph.
  FilterGraph graph_;
  AVFilterContext* source_ = nullptr;
  AVFilterContext* sink_ = nullptr;
  Frame mapped_;
};

}  // namespace vistorb
