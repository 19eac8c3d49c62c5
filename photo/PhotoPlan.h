// SPDX-License-Identifier: GPL-3.0-or-later
// A photo's plan, made from its header before a pixel is decoded: the largest
// canvas its picture can give, whether the output's format can hold that canvas,
// and the memory the conversion takes on its way (the decoded picture, its BGR
// copies, the engine's table, the canvas, the encoder and the file's bytes),
// against this conversion's share of what the process may still take.
//
// The canvas follows the lens, which only the decoded picture shows; the header
// gives the picture's size, and no lens is larger than the circle inscribed in it
// (the lens square never leaves the picture). The plan takes that circle, or the
// lens given by hand: an upper bound, near the real canvas for a camera's photo,
// whose lens fills the shorter side.
//
// Threads: any; pure functions.
#pragma once

#include <cstdint>
#include <optional>

#include "common/TranscodeOptions.h"
#include "photo/PhotoFormat.h"
#include "services/ConversionEvents.h"
#include "settings/ConversionSettings.h"

namespace vistorb {

struct PhotoPlanRequest {
  int pictureWidth = 0;  // as stored, before its orientation is applied
  int pictureHeight = 0;
  double decodedBytesPerPixel = 3.0;  // the decoder's picture
  bool turned = false;                // the picture is turned upright (one more copy)
  std::int64_t fileBytes = 0;
  PhotoFormat output = PhotoFormat::Jpeg;
  float projectionMode = 0.0f;
  bool compressWidth = false;
  UnwarpChoice unwarp;
  // The memory the process may still take, for all conversions at once, and how
  // many share it; none when not known (the memory is then not planned).
  std::optional<EncoderChoice::MachineShare> machine;
};

struct PhotoPlan {
  int canvasWidth = 0;  // the largest canvas the picture gives, after --max-width
  int canvasHeight = 0;
  std::int64_t neededBytes = 0;
  std::int64_t usableBytes = -1;  // this conversion's share; below 0 when not known
  // Set when the photo cannot be converted: what it meets, with the figures.
  std::optional<CanvasTooLarge> tooLarge;
};

PhotoPlan PlanPhoto(const PhotoPlanRequest& request);

// The largest side a JPEG holds (libjpeg's limit, a little under 65536).
inline constexpr int kWidestJpeg = 65500;
// Whether FFmpeg's coders take a picture of this size: its size check counts eight
// bytes a pixel and 128 more rows and columns, below 2^31 bytes in all. Both the
// PNG encoder and the photo decoder apply it.
bool FfmpegTakesPictureSize(std::int64_t width, std::int64_t height);

}  // namespace vistorb
