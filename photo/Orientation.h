// SPDX-License-Identifier: GPL-3.0-or-later
// The EXIF orientation of a photo applied to its picture: the stored picture turned
// and mirrored so that it stands as the camera held it.
//
// Threads: any.
#pragma once

#include <opencv2/core.hpp>

namespace vistorb {

// EXIF Orientation values 1 to 8; anything else counts as 1 (as stored).
cv::Mat Upright(const cv::Mat& stored, int orientation);

// The size of the upright picture of a stored picture of this size.
cv::Size UprightSize(const cv::Size& stored, int orientation);

}  // namespace vistorb
