// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target: lens detection and engine set-up on small frames made from the
// input (noise, optionally with a bright disc, optionally a view into a larger
// picture), with every layout setting the configuration file can give, either
// sampling, and a canvas scaled to a width, a tilted sphere or a flat view of any
// size and field; then one unwrap when the canvas is small. Checks that the square and
// the table stay inside the frame and the canvas has the engine's size (the
// sanitizers check every read and write of the gathers).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "settings/ConversionSettings.h"
#include "unwarp/LensDetection.h"
#include "unwarp/UnwarpEngine.h"

namespace {

constexpr int kMaxSide = 64;
constexpr std::int64_t kMaxCanvasPixels = 1 << 22;

void Fail(const char* what) {
  std::fprintf(stderr, "lens fuzzer: %s\n", what);
  std::abort();
}

// Bytes of the input, taken in order; zeros once it runs out.
class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  float Float() {
    std::uint32_t bits = 0;
    for (int i = 0; i < 4; ++i) bits = bits << 8 | Byte();
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }
  const std::uint8_t* Rest(std::size_t& count) const {
    count = size_ - at_;
    return data_ + at_;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// A projection mode as the configuration file gives one: positive or 0.
float ModeFrom(std::uint8_t choice, float raw) {
  switch (choice % 4) {
    case 0:
      return 0.0f;
    case 1:
      return vistorb::PANORAMA_MODE_VALUE;
    default:
      return raw > 0.0f ? raw : 0.0f;
  }
}

// In 64 bits: a tiny Panorama ratio makes a canvas of nearly 2^31 rows.
bool Inside(const cv::Rect& rect, const cv::Size& size) {
  return rect.x >= 0 && rect.y >= 0 && rect.width >= 0 && rect.height >= 0 &&
         std::int64_t{rect.x} + rect.width <= size.width &&
         std::int64_t{rect.y} + rect.height <= size.height;
}

}  // namespace

// One thread: the unwrap's parallel loops would cost more than these tiny frames.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  cv::setNumThreads(0);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Reader in(data, size);
  const int width = 1 + in.Byte() % kMaxSide;
  const int height = 1 + in.Byte() % kMaxSide;
  const std::uint8_t flags = in.Byte();
  const float raw = in.Float();
  const float projectionMode = ModeFrom(flags, raw);
  const bool compressWidth = (flags & 4) != 0;
  const bool drawDisc = (flags & 8) != 0;
  const bool asView = (flags & 16) != 0;
  const cv::Point discCentre(in.Byte() % width, in.Byte() % height);
  const int discRadius = in.Byte() % kMaxSide;
  const std::uint8_t brightness = in.Byte();
  const std::uint8_t viewFlags = in.Byte();
  vistorb::StripOrientation orientation;
  orientation.yawDegrees = (in.Byte() - 128) * 3.0;
  orientation.upsideDown = (viewFlags & 1) != 0;
  if ((viewFlags & 2) != 0) {
    orientation.pitchDegrees = (in.Byte() - 128) * 1.5;
    orientation.rollDegrees = (in.Byte() - 128) * 1.5;
  }
  const vistorb::Sampling sampling =
      (viewFlags & 4) != 0 ? vistorb::Sampling::Linear : vistorb::Sampling::Nearest;
  const std::int32_t maxWidth = (viewFlags & 8) != 0 ? 16 + in.Byte() : 0;
  vistorb::EngineView view;
  view.reading =
      (viewFlags & 16) != 0 ? vistorb::CanvasReading::Photo : vistorb::CanvasReading::Video;
  if ((viewFlags & 32) != 0) {
    view.kind = vistorb::ViewChoice::Kind::Flat;
    view.width = 2 * (1 + in.Byte() % 40);
    view.height = 2 * (1 + in.Byte() % 40);
    view.look.fovDegrees = 1.0 + in.Byte() % 150;
    view.moves = (viewFlags & 64) != 0;
  }

  // A picture with a margin around it, so a view into it has rows with a stride.
  cv::Mat whole(height + 2, width + 3, CV_8UC3, cv::Scalar::all(0));
  cv::Mat frame =
      asView ? whole(cv::Rect(1, 1, width, height)) : whole(cv::Rect(0, 0, width, height)).clone();
  std::size_t count = 0;
  const std::uint8_t* pixels = in.Rest(count);
  for (int y = 0; y < height; ++y) {
    auto* row = frame.ptr<std::uint8_t>(y);
    for (int x = 0; x < width * 3; ++x) {
      const std::size_t index = static_cast<std::size_t>(y) * width * 3 + x;
      row[x] = count == 0 ? 0 : pixels[index % count];
    }
  }
  if (drawDisc) cv::circle(frame, discCentre, discRadius, cv::Scalar::all(brightness), cv::FILLED);

  const cv::Rect square = vistorb::DetectLensSquare(frame);
  if (!Inside(square, frame.size()) || square.width != square.height || square.width % 2 != 0) {
    Fail("the lens square leaves the frame or is not an even square");
  }

  // A tilted sphere's table holds every pixel of its canvas, which a tiny Panorama ratio
  // makes nearly 2^31 rows high: such a canvas is tilted only when it is small.
  if (orientation.Tilted()) {
    const vistorb::OutputLayout layout = vistorb::ComputeOutputLayout(
        square.width / 2, static_cast<std::int32_t>(square.width / 2 * 6.2831853071796),
        projectionMode, compressWidth, maxWidth);
    if (std::int64_t{layout.outWidth} * layout.outHeight > kMaxCanvasPixels) {
      orientation.pitchDegrees = 0.0;
      orientation.rollDegrees = 0.0;
    }
  }
  const auto engine = vistorb::CreateUnwarpEngine(frame, projectionMode, compressWidth, {},
                                                  sampling, orientation, maxWidth, view);
  if (!engine) Fail("no engine for a frame with pixels");
  if (engine->lensSquare() != square) Fail("the engine's square differs from detection's");
  if (engine->outWidth() < 0 || engine->outHeight() < 0 || engine->outWidth() % 2 != 0 ||
      engine->outHeight() % 2 != 0) {
    Fail("odd or negative canvas");
  }
  const cv::Size canvas(engine->outWidth(), engine->outHeight());
  const std::int64_t canvasPixels = std::int64_t{canvas.width} * canvas.height;
  if (canvasPixels > 0 && !Inside(engine->placement(), canvas)) Fail("placement off the canvas");
  const std::int64_t lensBase = static_cast<std::int64_t>(square.y) * engine->rowStride() +
                                static_cast<std::int64_t>(square.x) * engine->pixelStride();
  const std::int64_t frameBytes = static_cast<std::int64_t>(height) * width * 3;
  const std::int32_t* table = engine->offsetTable();
  const std::int64_t entries = static_cast<std::int64_t>(engine->tableRows()) * engine->tableCols();
  for (std::int64_t i = 0; table != nullptr && i < entries; ++i) {
    if (table[i] < 0 || lensBase + table[i] + 3 > frameBytes)
      Fail("a table offset leaves the frame");
  }

  if (canvasPixels > kMaxCanvasPixels) return 0;
  cv::Mat out;
  const vistorb::UnwarpResult result = engine->UnwarpFrame(frame, out);
  if (result == vistorb::UnwarpResult::Ok &&
      (out.cols != canvas.width || out.rows != canvas.height)) {
    Fail("the canvas has another size than the engine says");
  }
  if (result == vistorb::UnwarpResult::FrameSizeMismatch) Fail("its own first frame mismatched");
  if (view.moves && result == vistorb::UnwarpResult::Ok) {
    engine->LookAt({orientation.yawDegrees / 2, -orientation.rollDegrees, 7.0, 120.0});
    if (engine->UnwarpFrame(frame, out) != vistorb::UnwarpResult::Ok) Fail("a new look failed");
  }
  return 0;
}
