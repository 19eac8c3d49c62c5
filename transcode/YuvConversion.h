// SPDX-License-Identifier: GPL-3.0-or-later
// The unwarped canvas into the encoder's YUV 4:2:0 frames. The canvas rows around
// the placement are black in every picture, and so are their YUV rows: a frame gets
// them once (FillBands), and each picture then converts only the placement rows and
// a margin of black rows around them, wide enough for the scaler's filters, so that
// the frame comes out byte for byte as converting the whole canvas does.
//
// Threads: one conversion is used by one thread at a time.
#pragma once

#include "transcode/FfmpegPtr.h"

namespace vistorb {

class YuvConversion {
 public:
  // width x height BGR24 into limited-range YUV420P of this matrix (bicubic); the
  // placement: full-width rows placementTop ... placementTop + placementRows - 1.
  // False when no scaler can be made.
  bool Make(int width, int height, int placementTop, int placementRows,
            AVColorSpace matrix = AVCOL_SPC_SMPTE170M);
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

 private:
  void Scale(SwsContext& scaler, const std::uint8_t* source, int sourceStep, int firstRow, int rows,
             AVFrame& frame) const;

  int width_ = 0;
  int height_ = 0;
  int liveTop_ = 0;
  int liveRows_ = 0;
  SwsContextPtr whole_;
  SwsContextPtr live_;
};

}  // namespace vistorb
