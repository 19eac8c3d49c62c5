// The panorama unwarp engine: finds the lens on the first frame, builds the table
// that maps every strip pixel to a lens pixel, sizes the canvas for the layout,
// and unwraps each frame into it.
//
// Threads: one engine is used by one thread at a time (the conversion's worker).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <opencv2/core.hpp>

namespace vistorb {

enum class UnwarpResult {
  Ok,
  NoLens,             // the engine is 0 x 0: the first frame showed no lens
  FrameSizeMismatch,  // the frame's size or type differs from the first frame's
};

class UnwarpEngine {
 public:
  UnwarpEngine() = default;
  UnwarpEngine(const UnwarpEngine&) = delete;
  UnwarpEngine& operator=(const UnwarpEngine&) = delete;

  // Lens detection and table building on the first frame (8-bit BGR).
  void Initialise(const cv::Mat& firstFrame);
  // Output size and layout; allocates the strip, the fitted strip and the canvas.
  void ConfigureOutput(float projectionMode, bool compressWidth);
  // out receives a copy of the canvas, outHeight x outWidth, that it owns.
  [[nodiscard]] UnwarpResult UnwarpFrame(const cv::Mat& frame, cv::Mat& out);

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
  // tableRows x tableCols byte offsets from the lens square's first pixel; null
  // before Initialise.
  const std::int32_t* offsetTable() const { return offsetTable_.get(); }

 private:
  struct FreeDeleter {
    void operator()(void* memory) const { std::free(memory); }
  };
  friend void BuildOffsetTable(UnwarpEngine& engine);

  std::int32_t outWidth_ = 0;
  std::int32_t outHeight_ = 0;
  double centreX_ = 0.0;
  double centreY_ = 0.0;
  double radius_ = 0.0;
  std::int32_t rowStride_ = 0;
  std::int32_t pixelStride_ = 0;
  std::int32_t maxOffset_ = 0;
  cv::Rect lensSquare_;
  std::unique_ptr<std::int32_t[], FreeDeleter> offsetTable_;
  cv::Mat canvas_;
  cv::Mat strip_;
  cv::Mat fittedStrip_;
  cv::Rect placement_;
  std::int32_t tableRows_ = 0;
  std::int32_t tableCols_ = 0;
  cv::Size frameSize_;  // the first frame's, which every later frame must match
};

// The pipeline's step on the first decoded picture: no engine for an empty frame,
// otherwise an initialised and configured one (possibly 0 x 0).
std::unique_ptr<UnwarpEngine> CreateUnwarpEngine(const cv::Mat& firstFrame, float projectionMode,
                                                 bool compressWidth);

}  // namespace vistorb
