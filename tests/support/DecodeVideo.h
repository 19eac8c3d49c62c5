// SPDX-License-Identifier: GPL-3.0-or-later
// Decodes the first video stream of a file, for checks of what a clip shows: as BGR
// pictures, or as the plain planes of 4:2:0 video.
#pragma once

#include <cstdint>
#include <functional>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
}

namespace vistorb::testing {

// Hands each decoded picture of the first video stream, in display order, to the
// visitor until it returns false or the stream (drained at its end) has no more.
// False when the file or its decoder does not open.
bool VisitPictures(const std::string& path, const std::function<bool(const AVFrame&)>& visitor);

// The pictures, converted to BGR (swscale's fast path, BT.601 limited range) with
// every column written; fewer when a picture cannot be converted, none when the
// file cannot be decoded.
std::vector<cv::Mat> DecodeVideoAsBgr(const std::string& path);

// The first picture (a photo's one, a video's first) in BGR as players show it: the
// matrix and range it states (untagged: BT.601 below 1280 pixels wide, BT.709 from
// 1280), chroma interpolated, and every column written. Empty when the file cannot
// be decoded.
cv::Mat DecodeFirstPictureAsShown(const std::string& path);

struct DecodedPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> luma;            // width x height
  std::vector<std::uint8_t> blueDifference;  // (width + 1) / 2 x (height + 1) / 2
  std::vector<std::uint8_t> redDifference;

  int Luma(int x, int y) const { return luma[static_cast<std::size_t>(y) * width + x]; }
  int BlueDifference(int x, int y) const { return blueDifference[ChromaIndex(x, y)]; }
  int RedDifference(int x, int y) const { return redDifference[ChromaIndex(x, y)]; }
  std::size_t ChromaIndex(int x, int y) const {
    return static_cast<std::size_t>(y / 2) * ((width + 1) / 2) + x / 2;
  }
};

// The first count pictures as their planes; fewer when the file has fewer, none
// when it cannot be decoded. 4:2:0 video only.
std::vector<DecodedPicture> DecodeFirstPictures(const std::string& path, int count);

}  // namespace vistorb::testing
