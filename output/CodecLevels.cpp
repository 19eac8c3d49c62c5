// SPDX-License-Identifier: GPL-3.0-or-later
#include "output/CodecLevels.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace vistorb {
namespace {

struct LevelLimits {
  int idc;
  const char* name;
  double maxPictureRate;  // macroblocks (H.264) or luma samples (HEVC) per second
  double maxFrameSize;    // macroblocks (H.264) or luma samples (HEVC)
};

// H.264 Table A-1: MaxMBPS, MaxFS. Level 1b (the same size as level 1, for a higher
// bit rate) is left out: a picture never needs it.
constexpr LevelLimits kH264Levels[] = {
    {10, "1", 1485, 99},           {11, "1.1", 3000, 396},     {12, "1.2", 6000, 396},
    {13, "1.3", 11880, 396},       {20, "2", 11880, 396},      {21, "2.1", 19800, 792},
    {22, "2.2", 20250, 1620},      {30, "3", 40500, 1620},     {31, "3.1", 108000, 3600},
    {32, "3.2", 216000, 5120},     {40, "4", 245760, 8192},    {41, "4.1", 245760, 8192},
    {42, "4.2", 522240, 8704},     {50, "5", 589824, 22080},   {51, "5.1", 983040, 36864},
    {52, "5.2", 2073600, 36864},   {60, "6", 4177920, 139264}, {61, "6.1", 8355840, 139264},
    {62, "6.2", 16711680, 139264},
};

// HEVC Tables A.8 and A.9: MaxLumaSr, MaxLumaPs.
constexpr LevelLimits kHevcLevels[] = {
    {30, "1", 552960, 36864},           {60, "2", 3686400, 122880},
    {63, "2.1", 7372800, 245760},       {90, "3", 16588800, 552960},
    {93, "3.1", 33177600, 983040},      {120, "4", 66846720, 2228224},
    {123, "4.1", 133693440, 2228224},   {150, "5", 267386880, 8912896},
    {153, "5.1", 534773760, 8912896},   {156, "5.2", 1069547520, 8912896},
    {180, "6", 1069547520, 35651584},   {183, "6.1", 2139095040, 35651584},
    {186, "6.2", 4278190080, 35651584},
};

constexpr int kMacroblockSide = 16;

int Macroblocks(int pixels) { return (pixels + kMacroblockSide - 1) / kMacroblockSide; }

template <std::size_t kCount>
CodecLevel Lowest(const LevelLimits (&levels)[kCount], double frameSize, double sideA, double sideB,
                  double framesPerSecond) {
  const double pictureRate = framesPerSecond > 0.0 ? frameSize * framesPerSecond : 0.0;
  for (const LevelLimits& level : levels) {
    // Neither side may exceed the square root of 8 x the frame size (A.3.1 (f) and
    // A.4.1 (b) of H.264; A.4.1 (b) and (c) of HEVC).
    const double longestSide = std::sqrt(8.0 * level.maxFrameSize);
    if (frameSize <= level.maxFrameSize && sideA <= longestSide && sideB <= longestSide &&
        pictureRate <= level.maxPictureRate) {
      return {level.idc, level.name};
    }
  }
  return {};
}

}  // namespace

CodecLevel LowestH264Level(int width, int height, double framesPerSecond) {
  const int columns = Macroblocks(width);
  const int rows = Macroblocks(height);
  return Lowest(kH264Levels, static_cast<double>(columns) * rows, columns, rows, framesPerSecond);
}

CodecLevel LowestHevcLevel(int width, int height, double framesPerSecond) {
  return Lowest(kHevcLevels, static_cast<double>(width) * height, width, height, framesPerSecond);
}

bool H264PlaysWidely(int width, int height) {
  constexpr double kLevel52FrameSize = 36864;
  return width <= kWidestCommonH264 &&
         static_cast<double>(Macroblocks(width)) * Macroblocks(height) <= kLevel52FrameSize;
}

int WidestWidelyPlayingWidth(int width, int height) {
  if (width <= 0 || height <= 0) return 0;
  for (int candidate = std::min(width, kWidestCommonH264) / 2 * 2; candidate > 0; candidate -= 2) {
    const long scaled = std::lround(static_cast<double>(height) * candidate / width);
    if (H264PlaysWidely(candidate, static_cast<int>(scaled / 2 * 2))) return candidate;
  }
  return 0;
}

}  // namespace vistorb
