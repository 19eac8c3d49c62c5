// SPDX-License-Identifier: GPL-3.0-or-later
// The unwarp step of a conversion: the engine made from the first picture, and the
// canvas that each unwrapped picture is written into.
//
// Threads: the conversion's reading side (the job's worker thread) only.
#pragma once

#include <memory>
#include <opencv2/core.hpp>
#include <optional>

#include "common/TranscodeOptions.h"
#include "picture/BlackCanvas.h"
#include "settings/ConversionSettings.h"
#include "unwarp/Sampling.h"
#include "unwarp/UnwarpEngine.h"

namespace vistorb {

class UnwarpStep {
 public:
  // reading: how the canvas lies on the sphere, for a tilt or a flat view (a photo's
  // as its Photo Sphere XMP says, a video's as players read it).
  explicit UnwarpStep(CanvasReading reading = CanvasReading::Video) : reading_(reading) {}

  // The engine from this picture (BGR) and these settings. False when there is none:
  // the picture was empty.
  bool MakeEngine(const cv::Mat& firstPicture, const ConversionSettings& settings,
                  const UnwarpChoice& choice = {});
  const UnwarpEngine& engine() const { return *engine_; }

  bool HasEngine() const { return engine_ != nullptr; }
  // An engine that found no lens has the size 0 x 0 and can unwrap nothing.
  bool FoundLens() const { return engine_ && width() > 0 && height() > 0; }
  int width() const { return engine_->outWidth(); }
  int height() const { return engine_->outHeight(); }
  // The rows of the canvas that the strip fills; all others stay black.
  const cv::Rect& placement() const { return engine_->placement(); }

  // Without a black canvas (no pages for it), the engine makes the whole canvas.
  void MakeCanvas();

  // The picture's canvas: the black canvas with its placement rows written, or,
  // without one, the engine's whole canvas, reused from picture to picture. Null when
  // the engine failed. seconds: the picture's time in the input (as --start counts
  // it), where a moving view looks; its table is made again when the look changed.
  const cv::Mat* Unwarp(const cv::Mat& image, double seconds = 0.0);

  // Where the canvas lies in the whole panorama (for a photo's Photo Sphere XMP);
  // none for a flat view.
  std::optional<PanoramaFacts> Panorama() const { return engine_->panorama(); }

 private:
  const CanvasReading reading_;
  ViewPath path_;  // the engine's moving view; empty when it is fixed
  // Made in this order, freed in the reverse one.
  std::unique_ptr<UnwarpEngine> engine_;
  BlackCanvas canvas_;
  cv::Mat unwarped_;  // the engine's own canvas, when canvas_ is empty
};

}  // namespace vistorb
