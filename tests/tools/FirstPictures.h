// Decodes the first pictures of a video file into plain planes, for checks of
// what a clip shows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vistorb::testing {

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

// The first count pictures of the file's video stream, in display order; fewer
// when the file has fewer, none when it cannot be decoded. 4:2:0 video only.
std::vector<DecodedPicture> DecodeFirstPictures(const std::string& path, int count);

}  // namespace vistorb::testing
