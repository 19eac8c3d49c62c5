// SPDX-License-Identifier: GPL-3.0-or-later
// The panorama unwarp engine: finds the lens on the first frame, builds the table
// that maps every strip pixel to a lens pixel, sizes the canvas for the layout,
// and unwraps each frame into it. A canvas scaled to a width, a tilted sphere or a
// flat view is written through a table of its own pixels instead, each mapped
// straight to the lens (unwarp/ViewTable.h).
//
// Threads: one engine is used by one thread at a time (the conversion's worker).
#pragma once

#include <cstdint>
#include <memory>
#include <opencv2/core.hpp>
#include <optional>

#include "unwarp/LensDetection.h"
#include "unwarp/MallocArray.h"
#include "unwarp/OutputLayout.h"
#include "unwarp/PhotoSphere.h"
#include "unwarp/Sampling.h"
#include "unwarp/StripOrientation.h"
#include "unwarp/View.h"
#include "unwarp/ViewTable.h"

namespace vistorb {

enum class UnwarpResult {
  Ok,
  NoLens,             // the canvas is empty: the first frame showed no lens (or the
                      // engine is not configured yet)
  FrameSizeMismatch,  // the frame's size or type differs from the first frame's
};

// How the canvas lies on the sphere when it is turned or looked into: a video's as
// players read an equirectangular video, the whole canvas from +90 degrees at the
// top to -90 at the bottom; a photo's as its Photo Sphere XMP places it
// (unwarp/PhotoSphere.h), pixels as tall in angle as they are wide and the strip's
// middle row on the horizon. A tilted photo is written as the whole 2:1 panorama of
// the canvas's width; a tilted video on its canvas. A flat view, of a video or a
// photo, looks into the photo's reading: the sphere as the lens saw it.
enum class CanvasReading { Video, Photo };

// What an engine writes beside its strip's layout.
struct EngineView {
  ViewChoice::Kind kind = ViewChoice::Kind::Sphere;
  // Flat: the picture, where it first looks, and whether it looks elsewhere later
  // (LookAt), in which case every row is written.
  std::int32_t width = 0;
  std::int32_t height = 0;
  Look look;
  bool moves = false;
  CanvasReading reading = CanvasReading::Video;
};

// The engine's view for a choice: a flat one looks where its path starts, or
// straight ahead.
EngineView EngineViewOf(const ViewChoice& choice, CanvasReading reading);

// The size of the picture an engine of this orientation and view writes for a strip
// laid out as canvas says: the canvas itself, a tilted photo's whole 2:1 panorama
// of the canvas's width, or the flat view's picture.
cv::Size WrittenSize(const OutputLayout& canvas, const StripOrientation& orientation,
                     const EngineView& view);

class UnwarpEngine {
 public:
  // The sampling, the orientation and the view are fixed for the engine's life: a
  // linear engine also builds the linear table in Initialise, and the tables are
  // built turned.
  explicit UnwarpEngine(Sampling sampling = Sampling::Nearest,
                        const StripOrientation& orientation = {}, const EngineView& view = {})
      : sampling_(sampling), orientation_(orientation), view_(view) {}
  UnwarpEngine(const UnwarpEngine&) = delete;
  UnwarpEngine& operator=(const UnwarpEngine&) = delete;

  // Lens detection (or the lens of the choice) and table building on the first
  // frame (8-bit BGR; anything else raises cv::Exception). Drops the output layout:
  // ConfigureOutput follows.
  void Initialise(const cv::Mat& firstFrame, const LensChoice& lens = {});
  // Output size and layout (see unwarp/OutputLayout.h; maxWidth 0: no limit);
  // allocates the strip, or builds the table of the written picture: when the
  // canvas is scaled to maxWidth, the sphere tilted or the view flat.
  void ConfigureOutput(float projectionMode, bool compressWidth, std::int32_t maxWidth = 0);
  // A flat view that moves: the table built again for this look, when it differs
  // from the one built (the picture's size and rows stay). Runs parallel loops.
  void LookAt(const Look& look);
  // out receives the canvas, outHeight x outWidth, in memory that it owns (the
  // engine writes to it only in later calls, and only when out is passed again or
  // has been let go): the strip resized into the placement rows (or the written
  // picture's rows through its table), every other row black. Uses several threads internally. On a
  // result other than Ok, out is released.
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
  // The rows of out that frames write; every other row stays black.
  const cv::Rect& placement() const { return placement_; }
  // The strip's canvas (before any tilt or flat view).
  const OutputLayout& layout() const { return layout_; }
  // Whether frames are written through the table of the written picture.
  bool writesThroughViewTable() const { return viewTableUsed_; }
  const ViewTable& viewTable() const { return viewTable_; }
  const Look& look() const { return view_.look; }
  // Where the written picture lies in the whole panorama, for a photo's Photo Sphere
  // XMP; none for a flat view, which is no sphere.
  std::optional<PanoramaFacts> panorama() const;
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
  StripSource Source() const;
  WrittenPicture Written() const;
  Rotation TurnOfView() const;
  void BuildViewTable();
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
  EngineView view_;
  OutputLayout layout_;
  bool compressWidth_ = false;
  bool viewTableUsed_ = false;
  ViewTable viewTable_;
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
                                                 std::int32_t maxWidth = 0,
                                                 const EngineView& view = {});

}  // namespace vistorb
