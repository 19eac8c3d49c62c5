// SPDX-License-Identifier: GPL-3.0-or-later
#include "photo/PhotoPlan.h"

#include <algorithm>
#include <climits>

#include "plan/EncoderMemoryPlan.h"
#include "unwarp/OutputLayout.h"
#include "unwarp/UnwarpEngine.h"

namespace vistorb {
namespace {

constexpr std::int64_t kMebibyte = std::int64_t{1} << 20;

// The engine's strip for a lens of this radius: radius rows, the circumference in
// columns (as UnwarpEngine::Initialise makes it).
constexpr double kTwoPi = 6.2831853071796;

// What the process allocates beside the pictures: the codecs' and exiv2's own.
constexpr std::int64_t kFixedBytes = 64 * kMebibyte;

// The narrower canvases offered, widest first: the widths viewers and devices
// take whole.
constexpr int kNarrowerWidths[] = {32768, 16384, 8192, 4096, 2048, 1024};

struct Canvas {
  OutputLayout layout;  // of the picture written
  std::int64_t stripPixels = 0;
  bool separateStrip = false;  // the strip is resized into the canvas
  // The pixels of the picture's own table, when it is written through one (a scaled
  // canvas, a tilt, a flat view).
  std::int64_t tablePixels = 0;
};

int LensRadius(const PhotoPlanRequest& request) {
  if (request.unwarp.lens.kind == LensChoice::Kind::Given) {
    return request.unwarp.lens.square.width / 2;
  }
  return std::min(request.pictureWidth, request.pictureHeight) / 2;
}

Canvas CanvasAt(const PhotoPlanRequest& request, int maxWidth) {
  const int rows = LensRadius(request);
  const auto columns = static_cast<std::int32_t>(rows * kTwoPi);
  Canvas canvas;
  canvas.layout =
      ComputeOutputLayout(rows, columns, request.projectionMode, request.compressWidth, maxWidth);
  canvas.stripPixels = std::int64_t{rows} * columns;
  const int fullWidth =
      ComputeOutputLayout(rows, columns, request.projectionMode, request.compressWidth).outWidth;
  const StripOrientation& orientation = request.unwarp.orientation;
  const EngineView view = EngineViewOf(request.unwarp.view, CanvasReading::Photo);
  const bool ownTable = canvas.layout.outWidth < fullWidth || orientation.Tilted() ||
                        view.kind == ViewChoice::Kind::Flat;
  const cv::Size written = WrittenSize(canvas.layout, orientation, view);
  if (ownTable) {
    canvas.tablePixels = std::int64_t{written.width} * written.height;
  } else {
    canvas.separateStrip = canvas.layout.placement.size() != cv::Size(columns, rows);
  }
  canvas.layout.outWidth = written.width;
  canvas.layout.outHeight = written.height;
  return canvas;
}

bool FormatHolds(PhotoFormat format, int width, int height) {
  if (format == PhotoFormat::Jpeg) return width <= kWidestJpeg && height <= kWidestJpeg;
  return FfmpegTakesPictureSize(width, height);
}

std::int64_t Estimate(const PhotoPlanRequest& request, const Canvas& canvas) {
  const auto pixels = static_cast<double>(request.pictureWidth) * request.pictureHeight;
  const auto canvasPixels = static_cast<double>(canvas.layout.outWidth) * canvas.layout.outHeight;
  const auto strip = static_cast<double>(canvas.stripPixels);
  const double linearBytes = request.unwarp.sampling == Sampling::Linear ? 2.0 : 0.0;
  // Decoding: the file, the decoder's picture, the BGR conversion and its copy.
  const double decoding =
      static_cast<double>(request.fileBytes) + pixels * (request.decodedBytesPerPixel + 3.0 + 3.0);
  // Unwrapping: the picture (and its upright copy), the lens search's grey images,
  // the offset table (and the weights of linear sampling), the strip when it is
  // resized or the picture's own table, the canvas's pages and the copy of it that
  // is kept.
  const double unwrapping = pixels * (3.0 * (request.turned ? 2.0 : 1.0) + 2.0) +
                            strip * (4.0 + linearBytes + (canvas.separateStrip ? 3.0 : 0.0)) +
                            static_cast<double>(canvas.tablePixels) * (4.0 + linearBytes) +
                            canvasPixels * (3.0 + 3.0);
  // Encoding: the canvas, the encoder's own copy of it (libjpeg's coefficients for
  // its optimised tables, two bytes for each of 1.5 samples a pixel; FFmpeg's RGB
  // frame and its packet of the largest size), the file's bytes, and the copies
  // the metadata is written through.
  const bool png = request.output == PhotoFormat::Png;
  const double fileBytes = png ? canvasPixels : canvasPixels / 4.0;
  const double encoding =
      canvasPixels * 3.0 + (png ? canvasPixels * 6.0 : canvasPixels * 3.0) + fileBytes * 3.0;
  return kFixedBytes + static_cast<std::int64_t>(std::max({decoding, unwrapping, encoding}));
}

}  // namespace

bool FfmpegTakesPictureSize(std::int64_t width, std::int64_t height) {
  if (width <= 0 || height <= 0) return false;
  const std::int64_t stride = 8 * width + 128 * 8;
  return stride < INT_MAX && stride * (height + 128) < INT_MAX;
}

PhotoPlan PlanPhoto(const PhotoPlanRequest& request) {
  PhotoPlan plan;
  const Canvas canvas = CanvasAt(request, request.unwarp.maxWidth);
  plan.canvasWidth = canvas.layout.outWidth;
  plan.canvasHeight = canvas.layout.outHeight;
  plan.neededBytes = Estimate(request, canvas);
  if (request.machine) {
    // Photos share what the process may take as videos do; the address space under
    // a limit counts whole, as the estimate counts every allocation whole.
    const std::int64_t memory =
        UsableShareBytes(request.machine->availableBytes, request.machine->conversionsAtOnce);
    const std::int64_t addressSpace =
        UsableShareBytes(request.machine->addressSpaceBytes, request.machine->conversionsAtOnce);
    plan.usableBytes = memory < 0         ? addressSpace
                       : addressSpace < 0 ? memory
                                          : std::min(memory, addressSpace);
  }

  CanvasTooLarge facts;
  facts.width = plan.canvasWidth;
  facts.height = plan.canvasHeight;
  facts.neededBytes = plan.neededBytes;
  facts.availableBytes = plan.usableBytes;
  if (!FfmpegTakesPictureSize(request.pictureWidth, request.pictureHeight)) {
    facts.limit = CanvasTooLarge::Limit::Picture;
    facts.width = request.pictureWidth;
    facts.height = request.pictureHeight;
    plan.tooLarge = facts;
    return plan;
  }
  const auto fits = [&](const Canvas& candidate, std::int64_t needed) {
    return FormatHolds(request.output, candidate.layout.outWidth, candidate.layout.outHeight) &&
           (plan.usableBytes < 0 || needed <= plan.usableBytes);
  };
  if (fits(canvas, plan.neededBytes)) return plan;
  if (!FormatHolds(request.output, plan.canvasWidth, plan.canvasHeight)) {
    facts.limit = CanvasTooLarge::Limit::OutputFormat;
    facts.format = request.output == PhotoFormat::Jpeg ? "JPEG" : "PNG";
  } else {
    facts.limit = CanvasTooLarge::Limit::Memory;
  }
  for (const int width : kNarrowerWidths) {
    if (width >= plan.canvasWidth) continue;
    const Canvas narrower = CanvasAt(request, width);
    const std::int64_t needed = Estimate(request, narrower);
    if (fits(narrower, needed)) {
      facts.narrowerWidth = narrower.layout.outWidth;
      facts.narrowerBytes = needed;
      break;
    }
  }
  plan.tooLarge = facts;
  return plan;
}

}  // namespace vistorb
