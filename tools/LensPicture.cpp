// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/LensPicture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>

namespace vistorb::sample {
namespace {

// Levels are chosen in full range (0..255, chroma offsets around 0) and mapped to
// the clip's range on writing. The darkest level inside the disc stays far above
// a grey of 40, the surround far below it, with no channel clipping on the way
// to RGB, so a lens finder sees one clean disc.
constexpr int SURROUND_LEVEL = 0;
constexpr std::array<int, 2> RING_LEVELS = {170, 120};
constexpr int MARKER_LEVEL = 250;
constexpr int RINGS = 6;
constexpr int SECTORS = 8;
constexpr double HUE_STRENGTH = 48.0;
constexpr double MARKER_ORBIT = 0.65;          // of the radius
constexpr double MARKER_RADIUS_SHARE = 0.125;  // of the radius

std::uint8_t LumaLevel(int level, bool fullRange) {
  if (fullRange) return static_cast<std::uint8_t>(level);
  return static_cast<std::uint8_t>(16 + (level * 219 + 127) / 255);
}

std::uint8_t ChromaLevel(double offset, bool fullRange) {
  double scaled = fullRange ? offset : offset * 224.0 / 255.0;
  return static_cast<std::uint8_t>(std::clamp(std::lround(128.0 + scaled), 0L, 255L));
}

// Pixel (x, y) covers the square from (x, y) to (x + 1, y + 1); it belongs to a
// disc when its centre does, so a disc of radius R spans exactly 2R pixels.
double SquaredDistance(double x, double y, double centreX, double centreY) {
  double dx = x + 0.5 - centreX;
  double dy = y + 0.5 - centreY;
  return dx * dx + dy * dy;
}

// Sector of the angle measured counter-clockwise from the positive x axis as
// seen (image rows grow downwards).
int SectorAt(double dx, double dy) {
  double angle = std::atan2(-dy, dx);
  if (angle < 0) angle += 2.0 * std::numbers::pi;
  int sector = static_cast<int>(angle / (2.0 * std::numbers::pi) * SECTORS);
  return std::min(sector, SECTORS - 1);
}

}  // namespace

LensPicture::LensPicture(const LensGeometry& geometry)
    : geometry_(geometry),
      chromaWidth_((geometry.width + 1) / 2),
      chromaHeight_((geometry.height + 1) / 2),
      luma_(static_cast<std::size_t>(geometry.width) * geometry.height,
            LumaLevel(SURROUND_LEVEL, geometry.fullRange)),
      blueDifference_(static_cast<std::size_t>(chromaWidth_) * chromaHeight_,
                      ChromaLevel(0.0, geometry.fullRange)),
      redDifference_(blueDifference_) {
  if (geometry_.lens && geometry_.radius > 0) PaintBackground();
}

void LensPicture::PaintBackground() {
  const double centreX = geometry_.centreX;
  const double centreY = geometry_.centreY;
  const double radius = geometry_.radius;
  const double radiusSquared = radius * radius;
  for (int y = 0; y < geometry_.height; ++y) {
    for (int x = 0; x < geometry_.width; ++x) {
      double distanceSquared = SquaredDistance(x, y, centreX, centreY);
      if (distanceSquared > radiusSquared) continue;
      int ring = std::min(static_cast<int>(std::sqrt(distanceSquared) / radius * RINGS), RINGS - 1);
      luma_[static_cast<std::size_t>(y) * geometry_.width + x] =
          LumaLevel(RING_LEVELS[ring % 2], geometry_.fullRange);
    }
  }
  // A chroma sample stands for a 2x2 block; it takes the hue of the block's centre.
  for (int y = 0; y < chromaHeight_; ++y) {
    for (int x = 0; x < chromaWidth_; ++x) {
      double dx = 2.0 * x + 1.0 - centreX;
      double dy = 2.0 * y + 1.0 - centreY;
      if (dx * dx + dy * dy > radiusSquared) continue;
      double hue = (SectorAt(dx, dy) + 0.5) * 2.0 * std::numbers::pi / SECTORS;
      std::size_t index = static_cast<std::size_t>(y) * chromaWidth_ + x;
      blueDifference_[index] = ChromaLevel(HUE_STRENGTH * std::cos(hue), geometry_.fullRange);
      redDifference_[index] = ChromaLevel(HUE_STRENGTH * std::sin(hue), geometry_.fullRange);
    }
  }
}

void LensPicture::Paint(int pictureIndex, const YuvPlanes& planes) const {
  auto copyPlane = [](const std::vector<std::uint8_t>& source, int width, int height,
                      std::uint8_t* target, int linesize) {
    for (int y = 0; y < height; ++y) {
      std::memcpy(target + static_cast<std::ptrdiff_t>(y) * linesize,
                  source.data() + static_cast<std::size_t>(y) * width, width);
    }
  };
  copyPlane(luma_, geometry_.width, geometry_.height, planes.data[0], planes.linesize[0]);
  copyPlane(blueDifference_, chromaWidth_, chromaHeight_, planes.data[1], planes.linesize[1]);
  copyPlane(redDifference_, chromaWidth_, chromaHeight_, planes.data[2], planes.linesize[2]);
  if (geometry_.lens && geometry_.radius > 0) PaintMarker(pictureIndex, planes);
}

void LensPicture::PaintMarker(int pictureIndex, const YuvPlanes& planes) const {
  const double radius = geometry_.radius;
  const double angle =
      std::fmod(pictureIndex * MARKER_STEP_DEGREES, 360.0) * std::numbers::pi / 180.0;
  const double markerX = geometry_.centreX + MARKER_ORBIT * radius * std::cos(angle);
  const double markerY = geometry_.centreY - MARKER_ORBIT * radius * std::sin(angle);
  const double markerRadius = std::max(2.0, MARKER_RADIUS_SHARE * radius);
  const std::uint8_t level = LumaLevel(MARKER_LEVEL, geometry_.fullRange);
  const std::uint8_t neutral = ChromaLevel(0.0, geometry_.fullRange);

  int left = std::max(0, static_cast<int>(std::floor(markerX - markerRadius)));
  int right = std::min(geometry_.width - 1, static_cast<int>(std::ceil(markerX + markerRadius)));
  int top = std::max(0, static_cast<int>(std::floor(markerY - markerRadius)));
  int bottom = std::min(geometry_.height - 1, static_cast<int>(std::ceil(markerY + markerRadius)));
  for (int y = top; y <= bottom; ++y) {
    for (int x = left; x <= right; ++x) {
      if (SquaredDistance(x, y, markerX, markerY) > markerRadius * markerRadius) continue;
      planes.data[0][static_cast<std::ptrdiff_t>(y) * planes.linesize[0] + x] = level;
      // Grey, so the marker reads as white whatever sector it crosses.
      for (int plane = 1; plane < 3; ++plane) {
        planes.data[plane][static_cast<std::ptrdiff_t>(y / 2) * planes.linesize[plane] + x / 2] =
            neutral;
      }
    }
  }
}

}  // namespace vistorb::sample
