// SPDX-License-Identifier: GPL-3.0-or-later
#include "picture/UnwarpStep.h"

namespace vistorb {

bool UnwarpStep::MakeEngine(const cv::Mat& firstPicture, const ConversionSettings& settings,
                            const UnwarpChoice& choice) {
  engine_ = CreateUnwarpEngine(firstPicture, settings.projectionMode, settings.compressWidth,
                               choice.lens, choice.sampling, choice.orientation, choice.maxWidth,
                               EngineViewOf(choice.view, reading_));
  path_ = choice.view.kind == ViewChoice::Kind::Flat ? choice.view.path : ViewPath();
  return engine_ != nullptr;
}

void UnwarpStep::MakeCanvas() { canvas_.Make(width(), height(), engine_->placement()); }

const cv::Mat* UnwarpStep::Unwarp(const cv::Mat& image, double seconds) {
  if (!path_.empty()) engine_->LookAt(path_.At(seconds));
  if (!canvas_.empty()) {
    cv::Mat placed = canvas_.placed();
    if (engine_->UnwarpPlacement(image, placed) != UnwarpResult::Ok ||
        placed.data != canvas_.placed().data) {
      return nullptr;
    }
    return &canvas_.image();
  }
  if (engine_->UnwarpFrame(image, unwarped_) != UnwarpResult::Ok || unwarped_.cols != width() ||
      unwarped_.rows != height() || unwarped_.type() != CV_8UC3) {
    return nullptr;
  }
  return &unwarped_;
}

}  // namespace vistorb
