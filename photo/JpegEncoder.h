// SPDX-License-Identifier: GPL-3.0-or-later
// A BGR picture encoded as a baseline JPEG by libjpeg-turbo: JFIF (full-range
// BT.601 YCbCr), 4:2:0 chroma, the 1-100 quality scale of the IJG tables that
// cameras and image tools share. FFmpeg's MJPEG encoder has only its quantiser scale
// (2 to 31), which matches no quality a user knows.
//
// Threads: any; each call has its own encoder.
#pragma once

#include <opencv2/core.hpp>
#include <string>
#include <vector>

namespace vistorb {

// The picture (8-bit BGR) encoded into bytes; the reason when that fails, else
// empty (bytes then hold the whole file).
std::string EncodeJpeg(const cv::Mat& picture, int quality, std::vector<unsigned char>& bytes);

}  // namespace vistorb
