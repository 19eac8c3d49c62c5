#include "transcode/UnwarpStep.h"

#include <cmath>
#include <cstdio>

#include "transcode/Messages.h"

namespace vistorb {

bool UnwarpStep::MakeEngine(const cv::Mat& firstPicture, const ConversionSettings& settings,
                            const LensPlacement& lens) {
  engine_.reset();
  lensOutsidePicture_ = false;
  if (lens.mode == LensPlacement::Mode::Detect) {
    // The window's own step, untouched.
    engine_ = CreateUnwarpEngine(firstPicture, settings.projectionMode, settings.compressWidth);
    return engine_ != nullptr;
  }
  if (firstPicture.empty()) return false;
  pictureSize_ = firstPicture.size();
  const std::optional<cv::Rect> square = LensSquareFor(lens, firstPicture);
  if (!square) {
    lensOutsidePicture_ = true;
    return false;
  }
  engine_ =
      CreateUnwarpEngine(firstPicture, *square, settings.projectionMode, settings.compressWidth);
  return engine_ != nullptr;
}

std::string UnwarpStep::LensOutsidePictureText(const LensPlacement& lens) const {
  // As the square was made: rounded to whole pixels, whatever their size.
  const auto whole = [](double value) {
    char text[400];
    std::snprintf(text, sizeof text, "%.0f", std::round(value));
    return std::string(text);
  };
  return std::string(messages::kLensCircle) + whole(lens.centreX) + "," + whole(lens.centreY) +
         messages::kLensRadius + whole(lens.radius) + messages::kLensDoesNotFit +
         std::to_string(pictureSize_.width) + " x " + std::to_string(pictureSize_.height) +
         messages::kLensPictureEnd;
}

void UnwarpStep::MakeCanvas() { canvas_.Make(width(), height(), engine_->placement()); }

const cv::Mat* UnwarpStep::Unwarp(const cv::Mat& image) {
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
