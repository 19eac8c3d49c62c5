// SPDX-License-Identifier: GPL-3.0-or-later
#include "unwarp/UnwarpEngine.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "unwarp/LensDetection.h"
#include "unwarp/OutputLayout.h"
#include "unwarp/RemapTable.h"

namespace vistorb {
namespace {

constexpr double kTwoPi = 6.2831853071796;

}  // namespace

void UnwarpEngine::Initialise(const cv::Mat& firstFrame, const LensChoice& lens) {
  CV_Assert(firstFrame.type() == CV_8UC3 && firstFrame.dims == 2);
  // The table holds 32-bit byte offsets into the frame.
  CV_Assert(firstFrame.total() * firstFrame.elemSize() <=
            static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()));
  ResetOutput();
  frameSize_ = firstFrame.size();

  // Detection reads the frame as it is; the working image it would be copied into
  // first has the same pixels, packed.
  lensSquare_ = ChooseLensSquare(firstFrame, lens);
  const std::int32_t side = lensSquare_.width;
  radius_ = side / 2;
  centreX_ = radius_;
  centreY_ = radius_;

  pixelStride_ = static_cast<std::int32_t>(firstFrame.elemSize());
  rowStride_ = firstFrame.cols * pixelStride_;
  maxOffset_ = (side - 1) * pixelStride_ + (side - 1) * rowStride_;

  tableRows_ = static_cast<std::int32_t>(radius_);
  tableCols_ = static_cast<std::int32_t>(radius_ * kTwoPi);
  offsetTable_ = AllocateMallocArray<std::int32_t>(static_cast<std::size_t>(tableCols_) *
                                                   static_cast<std::size_t>(tableRows_));
  BuildOffsetTable(*this);
  offsetTable_ = TurnTable(std::move(offsetTable_), tableRows_, tableCols_, orientation_);
  linearTable_.reset();
  if (sampling_ == Sampling::Linear) {
    linearTable_ = AllocateMallocArray<LinearWeights>(static_cast<std::size_t>(tableCols_) *
                                                      static_cast<std::size_t>(tableRows_));
    BuildLinearTable(*this);
    linearTable_ = TurnTable(std::move(linearTable_), tableRows_, tableCols_, orientation_);
  }

  const std::int64_t lensBase =
      static_cast<std::int64_t>(lensSquare_.y) * rowStride_ + lensSquare_.x * pixelStride_;
  const std::int64_t frameBytes = static_cast<std::int64_t>(frameSize_.height) * rowStride_;
  wideLoadsFit_ = lensBase + maxOffset_ + 4 <= frameBytes;
  lensReadableBytes_ = static_cast<std::size_t>(frameBytes - lensBase);
}

void UnwarpEngine::ConfigureOutput(float projectionMode, bool compressWidth,
                                   std::int32_t maxWidth) {
  layout_ = ComputeOutputLayout(tableRows_, tableCols_, projectionMode, compressWidth, maxWidth);
  compressWidth_ = compressWidth;
  outWidth_ = layout_.outWidth;
  outHeight_ = layout_.outHeight;
  placement_ = layout_.placement;

  recycled_.release();
  const bool scaled =
      layout_.outWidth <
      ComputeOutputLayout(tableRows_, tableCols_, projectionMode, compressWidth).outWidth;
  viewTableUsed_ = outWidth_ > 0 && outHeight_ > 0 &&
                   (scaled || orientation_.Tilted() || view_.kind == ViewChoice::Kind::Flat);
  if (viewTableUsed_) {
    strip_.release();
    stripIsPlacement_ = false;
    BuildViewTable();
    return;
  }
  viewTable_ = ViewTable();
  stripIsPlacement_ = placement_.size() == cv::Size(tableCols_, tableRows_);
  // No zero fill: every frame's gather writes all of the strip before it is read.
  if (stripIsPlacement_) {
    strip_.release();
  } else {
    strip_.create(tableRows_, tableCols_, CV_8UC3);
  }
}

StripSource UnwarpEngine::Source() const {
  StripSource source{.centreX = centreX_,
                     .centreY = centreY_,
                     .rows = tableRows_,
                     .cols = tableCols_,
                     .upsideDown = orientation_.upsideDown,
                     .pixelStride = pixelStride_,
                     .rowStride = rowStride_,
                     .maxOffset = maxOffset_,
                     .canvasWidth = layout_.outWidth,
                     .canvasHeight = layout_.outHeight,
                     .placement = layout_.placement,
                     .sphere = {}};
  // A flat view looks into the sphere as the lens saw it, pixels as tall in angle as
  // they are wide, whatever the layout: players stretch a video's canvas over 180
  // degrees, which a flat picture would show distorted.
  if (view_.reading == CanvasReading::Photo || view_.kind == ViewChoice::Kind::Flat) {
    const PhotoSpherePlacement placed = PlaceOnSphere(
        {layout_.outWidth, layout_.outHeight, HorizonRow(layout_.placement), compressWidth_});
    const double degreesPerRow = 180.0 / placed.fullHeight;
    source.sphere.topLatitude = 90.0 - placed.croppedTop * degreesPerRow;
    source.sphere.bottomLatitude =
        90.0 - (placed.croppedTop + placed.croppedHeight) * degreesPerRow;
  }
  return source;
}

cv::Size WrittenSize(const OutputLayout& canvas, const StripOrientation& orientation,
                     const EngineView& view) {
  if (canvas.outWidth <= 0 || canvas.outHeight <= 0) return {0, 0};
  if (view.kind == ViewChoice::Kind::Flat) return {view.width, view.height};
  if (orientation.Tilted() && view.reading == CanvasReading::Photo) {
    return {canvas.outWidth, std::max(2, canvas.outWidth / 2 / 2 * 2)};
  }
  return {canvas.outWidth, canvas.outHeight};
}

WrittenPicture UnwarpEngine::Written() const {
  const cv::Size size = WrittenSize(layout_, orientation_, view_);
  if (view_.kind == ViewChoice::Kind::Flat) {
    return {.projection = WrittenPicture::Projection::Rectilinear,
            .width = size.width,
            .height = size.height,
            .sphere = {},
            .fovDegrees = view_.look.fovDegrees};
  }
  // A tilted photo is the whole panorama; anything else lies on the sphere as the
  // strip's canvas does.
  const bool wholeSphere = orientation_.Tilted() && view_.reading == CanvasReading::Photo;
  return {.projection = WrittenPicture::Projection::Equirectangular,
          .width = size.width,
          .height = size.height,
          .sphere = wholeSphere ? CanvasOnSphere{} : Source().sphere,
          .fovDegrees = 0.0};
}

Rotation UnwarpEngine::TurnOfView() const {
  const Rotation sphere =
      CameraTurn(orientation_.yawDegrees, orientation_.pitchDegrees, orientation_.rollDegrees);
  if (view_.kind != ViewChoice::Kind::Flat) return sphere;
  const Look& look = view_.look;
  return Combined(sphere, CameraTurn(look.yawDegrees, look.pitchDegrees, look.rollDegrees));
}

void UnwarpEngine::BuildViewTable() {
  const WrittenPicture picture = Written();
  outWidth_ = picture.width;
  outHeight_ = picture.height;
  const bool canvasRows = view_.kind == ViewChoice::Kind::Sphere && !orientation_.Tilted();
  // Only the strip's rows of a canvas that is not tilted can show anything.
  const std::int32_t firstRow = canvasRows ? layout_.placement.y : 0;
  const std::int32_t rows = canvasRows ? layout_.placement.height : picture.height;
  viewTable_.Build(Source(), picture, TurnOfView(), sampling_, firstRow, rows);
  if (canvasRows) {
    placement_ = layout_.placement;
  } else if (view_.moves || viewTable_.seenRowEnd() <= viewTable_.firstSeenRow()) {
    placement_ = cv::Rect(0, 0, outWidth_, outHeight_);
  } else {
    placement_ = cv::Rect(0, viewTable_.firstSeenRow(), outWidth_,
                          viewTable_.seenRowEnd() - viewTable_.firstSeenRow());
  }
}

void UnwarpEngine::LookAt(const Look& look) {
  if (!viewTableUsed_ || view_.kind != ViewChoice::Kind::Flat || look == view_.look) return;
  view_.look = look;
  viewTable_.Build(Source(), Written(), TurnOfView(), sampling_, 0, outHeight_);
}

std::optional<PanoramaFacts> UnwarpEngine::panorama() const {
  if (view_.kind == ViewChoice::Kind::Flat) return std::nullopt;
  if (viewTableUsed_ && orientation_.Tilted()) {
    return PanoramaFacts{outWidth_, outHeight_, outHeight_ / 2.0, false};
  }
  return PanoramaFacts{outWidth_, outHeight_, HorizonRow(layout_.placement), compressWidth_};
}

void UnwarpEngine::ResetOutput() {
  outWidth_ = 0;
  outHeight_ = 0;
  placement_ = cv::Rect();
  layout_ = OutputLayout();
  viewTableUsed_ = false;
  viewTable_ = ViewTable();
  strip_.release();
  stripIsPlacement_ = false;
  recycled_.release();
}

EngineView EngineViewOf(const ViewChoice& choice, CanvasReading reading) {
  EngineView view;
  view.kind = choice.kind;
  view.reading = reading;
  if (choice.kind == ViewChoice::Kind::Flat) {
    view.width = choice.width;
    view.height = choice.height;
    view.look.fovDegrees = choice.fovDegrees;
    view.moves = !choice.path.empty();
    if (view.moves) view.look = choice.path.keys().front().look;
  }
  return view;
}

std::unique_ptr<UnwarpEngine> CreateUnwarpEngine(const cv::Mat& firstFrame, float projectionMode,
                                                 bool compressWidth, const LensChoice& lens,
                                                 Sampling sampling,
                                                 const StripOrientation& orientation,
                                                 std::int32_t maxWidth, const EngineView& view) {
  if (firstFrame.data == nullptr || firstFrame.total() == 0) {
    return nullptr;
  }
  auto engine = std::make_unique<UnwarpEngine>(sampling, orientation, view);
  engine->Initialise(firstFrame, lens);
  engine->ConfigureOutput(projectionMode, compressWidth, maxWidth);
  return engine;
}

}  // namespace vistorb
