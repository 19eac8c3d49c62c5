// The preview of a conversion: the first picture with the lens circle and square
// drawn on it, above the first unwrapped canvas, written as a PNG with FFmpeg's own
// PNG encoder (the pipeline's library already; no image-file library is needed).
//
// Threads: any; pure but for the file written.
#pragma once

#include <opencv2/core.hpp>
#include <string>

namespace vistorb {

// 8-bit BGR: as wide as the wider of the two, as high as both together, each image
// centred across, black around them. The circle is the one the engine unwraps:
// centred in the lens square, of half its side.
cv::Mat ComposePreview(const cv::Mat& picture, const cv::Rect& lensSquare, const cv::Mat& canvas);

// Writes the 8-bit BGR image as a PNG file; an existing file is replaced. Empty on
// success, else why not.
std::string WritePng(const cv::Mat& image, const std::string& path);

}  // namespace vistorb
