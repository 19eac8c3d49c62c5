// SPDX-License-Identifier: GPL-3.0-or-later
// The unwarped canvas into the encoder's YUV 4:2:0 frames. The canvas rows around
// the placement are black in every picture, and so are their YUV rows: a frame gets
// them once (FillBands), and each picture then converts only the placement rows and
// a margin of black rows around them, wide enough for the scaler's filters, so that
// the frame comes out byte for byte as converting the whole canvas does.
//
// Threads: one conversion is used by one thread at a time.
#pragma once

#include <vector>

#include "common/FfmpegPtr.h"

namespace vistorb {

class YuvConversion {
 public:
  // width x height BGR24 into limited-range YUV420P of this matrix (bicubic); the
  // placement: full-width rows placementTop ... placementTop + placementRows - 1.
  // bands: the most bands the placement rows are cut into, converted on the image
  // loops (1: as one picture). False when no scaler can be made.
  bool Make(int width, int height, int placementTop, int placementRows,
            AVColorSpace matrix = AVCOL_SPC_SMPTE170M, int bands = 1);
  void Release();

  // Every row of frame as converting a black canvas gives it. False when there was
  // no memory for it.
  bool FillBands(AVFrame& frame) const;
  // The live rows of canvas (rows of canvasStep bytes, black outside the placement)
  // into the same rows of a frame whose bands are filled.
  void ConvertPlacement(const std::uint8_t* canvas, int canvasStep, AVFrame& frame) const;
  // All of canvas into frame, as one conversion of the whole picture.
  void ConvertWhole(const std::uint8_t* canvas, int canvasStep, AVFrame& frame) const;

  // The rows ConvertPlacement converts.
  int liveTop() const { return liveTop_; }
  int liveRows() const { return liveRows_; }
  // The bands they are converted in (1: as one picture).
  int bandCount() const { return bands_.empty() ? 1 : static_cast<int>(bands_.size()); }

 private:
  struct Band {
    int firstRow = 0;  // of the canvas
    int rows = 0;
    int windowTop = 0;  // the rows converted: the band's and its margins
    int windowRows = 0;
    SwsContextPtr scaler;
    Frame window;
  };

  bool MakeBands(int most, AVColorSpace matrix);
  void ConvertBand(const Band& band, const std::uint8_t* canvas, int canvasStep,
                   AVFrame& frame) const;
  void Scale(SwsContext& scaler, const std::uint8_t* source, int sourceStep, int firstRow, int rows,
             AVFrame& frame) const;

  int width_ = 0;
  int height_ = 0;
  int liveTop_ = 0;
  int liveRows_ = 0;
  SwsContextPtr whole_;
  SwsContextPtr live_;       // the live rows as one picture, when there are no bands
  std::vector<Band> bands_;  // empty: the live rows as one picture
};

}  // namespace vistorb
