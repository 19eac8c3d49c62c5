// SPDX-License-Identifier: GPL-3.0-or-later
// HDR pictures (PQ or HLG) into SDR BT.709 before the unwarp, in two libavfilter
// graphs: zscale takes the picture to linear light in float planar RGB with HDR's
// reference white (BT.2408, 203 cd/m2) at 1, which SDR shows as its white; then zscale
// converts the primaries to BT.709, tonemap rolls off what lies above reference white
// up to the content's peak, and zscale applies the BT.709 curve. HLG is shown as
// BT.2100's 1000 cd/m2 display shows it, its system gamma on the luminance, which is
// done here between the graphs (zscale raises each channel to the gamma alone, which
// shifts saturated colours). The graphs are made for a picture size, format and
// description, and made again when a picture comes in another. Every number in the
// graphs' text is written without the locale.
//
// Threads: the conversion's reading side only (the graphs run threads of their own,
// the HLG step the image loops').
#pragma once

#include <memory>
#include <string>

extern "C" {
#include <libavfilter/avfilter.h>
}

#include "common/FfmpegPtr.h"
#include "common/TranscodeOptions.h"
#include "picture/ColourDescription.h"

namespace vistorb {

using FilterGraph = std::unique_ptr<AVFilterGraph, Deleter<avfilter_graph_free>>;

// One picture in, one out, through a libavfilter graph made from its text.
class PictureFilter {
 public:
  // A graph for pictures of like's size and format; threads: the graph's (0: as many
  // as the library chooses). False with the library's reason in failure().
  bool Make(const AVFrame& like, const std::string& text, int threads);
  bool Made() const { return graph_ != nullptr; }
  // The filtered picture, the filter's until the next call; null on failure, after
  // which the graph must be made again.
  AVFrame* Run(const AVFrame& picture);
  const std::string& failure() const { return failure_; }

 private:
  std::string failure_;
  // Made in this order, freed in the reverse one; the filters belong to the graph.
  FilterGraph graph_;
  AVFilterContext* source_ = nullptr;
  AVFilterContext* sink_ = nullptr;
  Frame filtered_;
};

// A curve of libavfilter's tonemap: its name and parameter (NaN: the filter's own).
struct ToneCurve {
  const char* name;
  double parameter;
};

class ToneMapping {
 public:
  // threads: each graph's (0: as many as the library chooses).
  ToneMapping(const ToneCurve& curve, int threads) : curve_(curve), threads_(threads) {}
  ToneMapping(ToneMapCurve curve, int threads) : ToneMapping(Curve(curve), threads) {}

  // The stream's own light facts (its content light level or mastering display),
  // for pictures that carry none.
  void ReadStreamLight(const AVStream& stream);

  // The picture (described by colours, which is HDR) in 8-bit planar RGB, SDR
  // BT.709; valid until the next call. Null on failure, with the reason in failure().
  const AVFrame* Map(const AVFrame& picture, const ColourDescription& colours);
  const std::string& failure() const { return failure_; }

  // False for HDR colours the mapping cannot read: BT.2020's constant-luminance
  // matrix, which zscale takes only with the SDR BT.2020 curve.
  static bool CanMap(const ColourDescription& colours);
  static ToneCurve Curve(ToneMapCurve curve);
  // The brightest the picture may hold, in cd/m2: its content light level, else its
  // mastering display's peak, else the stream's (streamNits, 0 when it has none),
  // else 1000 for PQ; HLG's display's 1000 for HLG.
  static double PeakNits(const AVFrame& picture, const ColourDescription& colours,
                         double streamNits);

  // The stages, in order. The first graph: the picture into float planar RGB in its
  // own primaries, linear with reference white at 1 (PQ) or still in the HLG signal.
  static std::string LightText(const ColourDescription& colours);
  // HLG's signal (float planar RGB, matrix as described) into its display's linear
  // light, reference white at 1; on the image loops' threads.
  static void ShowHlg(AVFrame& light, const ColourDescription& colours);
  // The second graph: the primaries to BT.709 (linear light stays linear), the curve
  // for content whose brightest is peak times reference white, the BT.709 curve
  // into 8-bit planar RGB.
  static std::string PrimariesText(const ColourDescription& colours);
  static std::string CurveText(const ToneCurve& curve, double peak);
  static std::string SdrText();

 private:
  bool Make(const AVFrame& picture, const ColourDescription& colours);

  const ToneCurve curve_;
  const int threads_;
  double streamPeakNits_ = 0;
  double peak_ = 1;  // the content's brightest, in reference white
  std::string failure_;
  int width_ = 0;
  int height_ = 0;
  int format_ = -1;
  ColourDescription colours_;
  PictureFilter light_;
  PictureFilter sdr_;
};

}  // namespace vistorb
