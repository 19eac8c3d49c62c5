// SPDX-License-Identifier: GPL-3.0-or-later
#include "unwarp/UnwarpEngine.h"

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
  const OutputLayout layout =
      ComputeOutputLayout(tableRows_, tableCols_, projectionMode, compressWidth, maxWidth);
  outWidth_ = layout.outWidth;
  outHeight_ = layout.outHeight;
  placement_ = layout.placement;

  recycled_.release();
  stripIsPlacement_ = placement_.size() == cv::Size(tableCols_, tableRows_);
  // No zero fill: every frame's gather writes all of the strip before it is read.
  if (stripIsPlacement_) {
    strip_.release();
  } else {
    strip_.create(tableRows_, tableCols_, CV_8UC3);
  }
}

void UnwarpEngine::ResetOutput() {
  outWidth_ = 0;
  outHeight_ = 0;
  placement_ = cv::Rect();
  strip_.release();
  stripIsPlacement_ = false;
  recycled_.release();
}

std::unique_ptr<UnwarpEngine> CreateUnwarpEngine(const cv::Mat& firstFrame, float projectionMode,
                                                 bool compressWidth, const LensChoice& lens,
                                                 Sampling sampling,
                                                 const StripOrientation& orientation,
                                                 std::int32_t maxWidth) {
  if (firstFrame.data == nullptr || firstFrame.total() == 0) {
    return nullptr;
  }
  auto engine = std::make_unique<UnwarpEngine>(sampling, orientation);
  engine->Initialise(firstFrame, lens);
  engine->ConfigureOutput(projectionMode, compressWidth, maxWidth);
  return engine;
}

}  // namespace vistorb
