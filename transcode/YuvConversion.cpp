// SPDX-License-Identifier: GPL-3.0-or-later
#include "transcode/YuvConversion.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstddef>

#include "transcode/ColourDescription.h"

namespace vistorb {
namespace {

// Black rows kept on each side of the placement: more than the bicubic filters
// reach (two luma and four chroma rows). The live rows start on a multiple of the
// scaler's dither period, so every row is dithered as in the whole picture.
constexpr int kMarginRows = 16;
constexpr int kRowAlignment = 16;

SwsContext* MakeScaler(int width, int height, AVColorSpace matrix) {
  SwsContext* scaler = sws_getContext(width, height, AV_PIX_FMT_BGR24, width, height,
                                      AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr);
  // Only the matrix changes: the ranges stay the scaler's own (limited YUV out).
  if (scaler) SetScalerYuvColours(*scaler, false, matrix);
  return scaler;
}

}  // namespace

bool YuvConversion::Make(int width, int height, int placementTop, int placementRows,
                         AVColorSpace matrix) {
  Release();
  if (width <= 0 || height <= 0 || placementTop < 0 || placementRows < 0 ||
      placementTop + placementRows > height) {
    return false;
  }
  width_ = width;
  height_ = height;
  const int top = std::max(0, (placementTop - kMarginRows) / kRowAlignment * kRowAlignment);
  const int bottom = std::min(height, placementTop + placementRows + kMarginRows);
  liveTop_ = top;
  // An even count, so that the chroma rows are those of the whole picture.
  liveRows_ = std::min(height - top, (bottom - top + 1) / 2 * 2);
  whole_.reset(MakeScaler(width, height, matrix));
  if (liveRows_ > 0) live_.reset(MakeScaler(width, liveRows_, matrix));
  if (!whole_ || (liveRows_ > 0 && !live_)) {
    Release();
    return false;
  }
  return true;
}

void YuvConversion::Release() {
  whole_.reset();
  live_.reset();
  width_ = height_ = liveTop_ = liveRows_ = 0;
}

bool YuvConversion::FillBands(AVFrame& frame) const {
  if (!whole_) return false;
  // Fresh anonymous pages read as zero and take no memory.
  const std::size_t size = static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 3;
  void* black = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (black == MAP_FAILED) return false;
  ConvertWhole(static_cast<const std::uint8_t*>(black), width_ * 3, frame);
  munmap(black, size);
  return true;
}

void YuvConversion::ConvertPlacement(const std::uint8_t* canvas, int canvasStep,
                                     AVFrame& frame) const {
  if (!live_) return;
  Scale(*live_, canvas + static_cast<std::ptrdiff_t>(liveTop_) * canvasStep, canvasStep, liveTop_,
        liveRows_, frame);
}

void YuvConversion::ConvertWhole(const std::uint8_t* canvas, int canvasStep, AVFrame& frame) const {
  Scale(*whole_, canvas, canvasStep, 0, height_, frame);
}

void YuvConversion::Scale(SwsContext& scaler, const std::uint8_t* source, int sourceStep,
                          int firstRow, int rows, AVFrame& frame) const {
  const std::uint8_t* const sourcePlanes[4] = {source, nullptr, nullptr, nullptr};
  const int sourceSteps[4] = {sourceStep, 0, 0, 0};
  std::uint8_t* const targetPlanes[4] = {
      frame.data[0] + static_cast<std::ptrdiff_t>(firstRow) * frame.linesize[0],
      frame.data[1] + static_cast<std::ptrdiff_t>(firstRow / 2) * frame.linesize[1],
      frame.data[2] + static_cast<std::ptrdiff_t>(firstRow / 2) * frame.linesize[2], nullptr};
  sws_scale(&scaler, sourcePlanes, sourceSteps, 0, rows, targetPlanes, frame.linesize);
}

}  // namespace vistorb
