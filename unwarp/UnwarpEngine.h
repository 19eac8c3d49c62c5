// SPDX-License-Identifier: GPL-3.0-or-later
// The panorama unwarp engine: finds the lens on the first frame, builds the table
// that maps every strip pixel to a lens pixel, sizes the canvas for the layout,
// and unwraps each frame into it.
//
// Threads: one engine is used by one thread at a time (the conversion's worker).
#pragma once

#include <cstdint>
#include <memory>
#include <opencv2/core.hpp>

#include "unwarp/LensDetection.h"
#include "unwarp/MallocArray.h"
#include "unwarp/Sampling.h"
#include "unwarp/StripOrientation.h"

namespace vistorb {

enum class UnwarpResult {
  Ok,
  NoLens,             // the canvas is empty: the first frame showed no lens (or the
                      // engine is not configured yet)
  FrameSizeMismatch,  // the frame's size or type differs from the first frame's
};

class UnwarpEngine {
 public:
  // The sampling and the orientation are fixed for the engine's life: a linear
  // engine also builds the linear table in Initialise, and the tables are built
  // turned.
  explicit UnwarpEngine(Sampling sampling = Sampling::Nearest,
                        const StripOrientation& orientation = {})
      : sampling_(sampling), orientation_(orientation) {}
  UnwarpEngine(const UnwarpEngine&) = delete;
  UnwarpEngine& operator=(const UnwarpEngine&) = delete;

  // Lens detection (or the lens of the choice) and table building on the first
  // frame (8-bit BGR; anything else raises cv::Exception). Drops the output layout:
  // ConfigureOutput follows.
  void Initialise(const cv::Mat& firstFrame, const LensChoice& lens = {});
  // Output size and layout (see unwarp/OutputLayout.h; maxWidth 0: no limit);
  // allocates the strip.
  void ConfigureOutput(float projectionMode, bool compressWidth, std::int32_t maxWidth = 0);
  // out receives the canvas, outHeight x outWidth, in memory that it owns (the
  // engine writes to it only in later calls, and only when out is passed again or
  // has been let go): the strip resized into the placement rows, every other row
  // black. Uses several threads internally. On a result other than Ok, out is
  // released.
  [[nodiscard]] UnwarpResult UnwarpFrame(const cv::Mat& frame, cv::Mat& out);
  // The placement rows alone, placement().height x outWidth, byte for byte as
  // UnwarpFrame writes them into the canvas, under the same rules: for a caller
  // that keeps the black rows itself. An out of that size (a view of the caller's
  // own canvas, say) is written in place.
  [[nodiscard]] UnwarpResult UnwarpPlacement(const cv::Mat& frame, cv::Mat& placed);

  std::int32_t outWidth() const { return outWidth_; }
  std::int32_t outHeight() const { return outHeight_; }
  double centreX() const { return centreX_; }
  double centreY() const { return centreY_; }
  double radius() const { return radius_; }
  std::int32_t rowStride() const { return rowStride_; }
  std::int32_t pixelStride() const { return pixelStride_; }
  std::int32_t maxOffset() const { return maxOffset_; }
  const cv::Rect& lensSquare() const { return lensSquare_; }
  const cv::Rect& placement() const { return placement_; }
  std::int32_t tableRows() const { return tableRows_; }
  std::int32_t tableCols() const { return tableCols_; }
  // tableRows x tableCols byte offsets from the lens square's first pixel, turned as
  // the orientation says; null before Initialise and when the table is empty.
  const std::int32_t* offsetTable() const { return offsetTable_.get(); }
  Sampling sampling() const { return sampling_; }
  const StripOrientation& orientation() const { return orientation_; }
  // Linear engines: tableRows x tableCols weights, the fractions of the exact
  // coordinates that the offset table truncates; null otherwise and when the table
  // is empty.
  const LinearWeights* linearTable() const { return linearTable_.get(); }

 private:
  friend void BuildOffsetTable(UnwarpEngine& engine);
  friend void BuildLinearTable(UnwarpEngine& engine);

  void ResetOutput();
  // The frame itself when its rows are packed, otherwise a packed copy: the table's
  // offsets assume rows of 3 x width bytes.
  cv::Mat PackedSource(const cv::Mat& frame) const;
  // out: rows x outWidth, the placement from placedFirstRow, black around it.
  UnwarpResult Unwarp(const cv::Mat& frame, std::int32_t rows, std::int32_t placedFirstRow,
                      cv::Mat& out);
  // Gives out its own memory of rows x outWidth: out's own when it has that size
  // already, else the image handed out before once its holder let it go, else new.
  void PrepareOut(const cv::Mat& source, std::int32_t rows, cv::Mat& out);
  void GatherStripAndClearBands(const std::uint8_t* lensBase, std::uint8_t* strip,
                                std::int32_t placedFirstRow, cv::Mat& out) const;

  Sampling sampling_ = Sampling::Nearest;
  StripOrientation orientation_;
  std::int32_t outWidth_ = 0;
  std::int32_t outHeight_ = 0;
  double centreX_ = 0.0;
  double centreY_ = 0.0;
  double radius_ = 0.0;
  std::int32_t rowStride_ = 0;
  std::int32_t pixelStride_ = 0;
  std::int32_t maxOffset_ = 0;
  cv::Rect lensSquare_;
  MallocArray<std::int32_t> offsetTable_;
  MallocArray<LinearWeights> linearTable_;
  // The raw strip. Left empty when it already has the placement's size: the
  // bilinear fit of an image to its own size is a copy, so the gather then writes
  // straight into the placement rows of out.
  cv::Mat strip_;
  bool stripIsPlacement_ = false;
  cv::Rect placement_;
  std::int32_t tableRows_ = 0;
  std::int32_t tableCols_ = 0;
  cv::Size frameSize_;  // the first frame's, which every later frame must match
  // The last out image allocated here, reused once nobody else holds it: a
  // canvas-sized allocation per frame costs more than the unwrap itself.
  cv::Mat recycled_;
  // Whether a 4-byte load at any table offset stays inside the frame (the lens
  // square's last pixel is not the frame's last pixel).
  bool wideLoadsFit_ = false;
  // Bytes of the frame from the lens square's first pixel to the frame's end.
  std::size_t lensReadableBytes_ = 0;
};

// The pipeline's step on the first decoded picture: no engine for an empty frame,
// otherwise an initialised and configured one (possibly 0 x 0).
std::unique_ptr<UnwarpEngine> CreateUnwarpEngine(const cv::Mat& firstFrame, float projectionMode,
                                                 bool compressWidth, const LensChoice& lens = {},
                                                 Sampling sampling = Sampling::Nearest,
                                                 const StripOrientation& orientation = {},
                                                 std::int32_t maxWidth = 0);

}  // namespace vistorb
