// SPDX-License-Identifier: GPL-3.0-or-later
#include "picture/YuvConversion.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <vector>

#include "picture/ColourDescription.h"
#include "unwarp/ImageLoops.h"

namespace vistorb {
namespace {

// Black rows kept on each side of the placement: more than the bicubic filters
// reach (two luma and four chroma rows). The live rows start on a multiple of the
// scaler's dither period, so every row is dithered as in the whole picture.
constexpr int kMarginRows = 16;
constexpr int kRowAlignment = 16;
// Fewer rows than this are not worth a band of their own.
constexpr int kLeastBandRows = 64;
// The short black canvas whose conversion every row of a black frame copies. Away
// from the picture's top and bottom, where the filters meet the edge, a row depends
// only on its place in the dither period; so a row comes from the sample's own top
// or bottom rows where it lies within kEdgeRows of an edge (in a sample whose height
// is the picture's, modulo the period, so that its bottom rows have the same places
// in the period), else from the sample's first whole period after its top rows.
constexpr int kEdgeRows = kRowAlignment;  // luma rows; half as many chroma rows
constexpr int kLeastBlackSampleRows = 6 * kRowAlignment;

SwsContext* MakeScaler(int width, int height, AVColorSpace matrix) {
  SwsContext* scaler = sws_getContext(width, height, AV_PIX_FMT_BGR24, width, height,
                                      AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr);
  // Only the matrix changes: the ranges stay the scaler's own (limited YUV out).
  if (scaler) SetScalerYuvColours(*scaler, false, matrix);
  return scaler;
}

}  // namespace

bool YuvConversion::Make(int width, int height, int placementTop, int placementRows,
                         AVColorSpace matrix, int bands) {
  Release();
  if (width <= 0 || height <= 0 || placementTop < 0 || placementRows < 0 ||
      placementTop + placementRows > height) {
    return false;
  }
  matrix_ = matrix;
  width_ = width;
  height_ = height;
  const int top = std::max(0, (placementTop - kMarginRows) / kRowAlignment * kRowAlignment);
  const int bottom = std::min(height, placementTop + placementRows + kMarginRows);
  liveTop_ = top;
  // An even count, so that the chroma rows are those of the whole picture.
  liveRows_ = std::min(height - top, (bottom - top + 1) / 2 * 2);
  whole_.reset(MakeScaler(width, height, matrix));
  if (!whole_ || !MakeBands(bands, matrix)) {
    Release();
    return false;
  }
  if (bands_.empty() && liveRows_ > 0) {
    live_.reset(MakeScaler(width, liveRows_, matrix));
    if (!live_) {
      Release();
      return false;
    }
  }
  return true;
}

// Bands of a multiple of 16 rows from the first live row on, so that every window
// starts where the dither pattern does in the whole picture.
bool YuvConversion::MakeBands(int most, AVColorSpace matrix) {
  const int count = std::min(most, liveRows_ / kLeastBandRows);
  if (count <= 1) return true;
  const int bandRows =
      ((liveRows_ + count - 1) / count + kRowAlignment - 1) / kRowAlignment * kRowAlignment;
  const int liveEnd = liveTop_ + liveRows_;
  for (int first = liveTop_; first < liveEnd; first += bandRows) {
    Band& band = bands_.emplace_back();
    band.firstRow = first;
    band.rows = std::min(bandRows, liveEnd - first);
    band.windowTop = std::max(liveTop_, first - kMarginRows);
    band.windowRows = std::min(liveEnd, first + band.rows + kMarginRows) - band.windowTop;
  }
  // Each band's scaler computes its filters (a few hundred microseconds at 4K): on the
  // image loops, all at once.
  std::atomic<bool> made = true;
  RunImageLoop(cv::Range(0, static_cast<int>(bands_.size())), [&](const cv::Range& part) {
    for (int index = part.start; index < part.end; ++index) {
      Band& band = bands_[static_cast<std::size_t>(index)];
      band.scaler.reset(MakeScaler(width_, band.windowRows, matrix));
      band.window.reset(av_frame_alloc());
      if (!band.scaler || !band.window) {
        made = false;
        continue;
      }
      band.window->format = AV_PIX_FMT_YUV420P;
      band.window->width = width_;
      band.window->height = band.windowRows;
      if (av_frame_get_buffer(band.window.get(), 0) < 0) made = false;
    }
  });
  return made;
}

void YuvConversion::Release() {
  bands_.clear();
  whole_.reset();
  live_.reset();
  width_ = height_ = liveTop_ = liveRows_ = 0;
}

bool YuvConversion::FillBands(AVFrame& frame) const {
  if (!whole_) return false;
  const int sampleRows = std::min(height_, kLeastBlackSampleRows + height_ % kRowAlignment);
  // A row more, black too: the scaler's vector loads read past the last row's end.
  const std::vector<std::uint8_t> black(static_cast<std::size_t>(width_) * 3 * (sampleRows + 1), 0);
  const SwsContextPtr scaler(MakeScaler(width_, sampleRows, matrix_));
  Frame sample(av_frame_alloc());
  if (!scaler || !sample) return false;
  sample->format = AV_PIX_FMT_YUV420P;
  sample->width = width_;
  sample->height = sampleRows;
  if (av_frame_get_buffer(sample.get(), 0) < 0) return false;
  Scale(*scaler, black.data(), width_ * 3, 0, sampleRows, *sample);
  for (int plane = 0; plane < 3; ++plane) {
    const int shift = plane == 0 ? 0 : 1;
    const int rows = (height_ + shift) >> shift;
    const int edgeRows = kEdgeRows >> shift;
    // The picture's rows below the sample's, in the plane: a whole number of periods.
    const int below = rows - ((sampleRows + shift) >> shift);
    const auto bytes = static_cast<std::size_t>((width_ + shift) >> shift);
    // On the image loops: a new frame's memory is touched here first, and the
    // system's work of providing it (most of this step's time) spreads over the cores.
    RunImageLoop(cv::Range(0, rows), [&](const cv::Range& part) {
      for (int row = part.start; row < part.end; ++row) {
        int sampleRow = row;  // a picture no taller than the sample is the sample
        if (below > 0 && row >= rows - edgeRows) {
          sampleRow = row - below;
        } else if (below > 0 && row >= edgeRows) {
          sampleRow = kRowAlignment + row % kRowAlignment;
        }
        std::memcpy(
            frame.data[plane] + static_cast<std::ptrdiff_t>(row) * frame.linesize[plane],
            sample->data[plane] + static_cast<std::ptrdiff_t>(sampleRow) * sample->linesize[plane],
            bytes);
      }
    });
  }
  return true;
}

void YuvConversion::ConvertPlacement(const std::uint8_t* canvas, int canvasStep,
                                     AVFrame& frame) const {
  if (liveRows_ == 0) return;
  if (bands_.empty()) {
    Scale(*live_, canvas + static_cast<std::ptrdiff_t>(liveTop_) * canvasStep, canvasStep, liveTop_,
          liveRows_, frame);
    return;
  }
  RunImageLoop(cv::Range(0, static_cast<int>(bands_.size())), [&](const cv::Range& range) {
    for (int index = range.start; index < range.end; ++index) {
      ConvertBand(bands_[static_cast<std::size_t>(index)], canvas, canvasStep, frame);
    }
  });
}

void YuvConversion::ConvertBand(const Band& band, const std::uint8_t* canvas, int canvasStep,
                                AVFrame& frame) const {
  AVFrame& window = *band.window;
  const std::uint8_t* const sourcePlanes[4] = {
      canvas + static_cast<std::ptrdiff_t>(band.windowTop) * canvasStep, nullptr, nullptr, nullptr};
  const int sourceSteps[4] = {canvasStep, 0, 0, 0};
  sws_scale(band.scaler.get(), sourcePlanes, sourceSteps, 0, band.windowRows, window.data,
            window.linesize);
  // Rows are even from the first live row on, so chroma rows are halves of them.
  for (int plane = 0; plane < 3; ++plane) {
    const int shift = plane == 0 ? 0 : 1;
    const int first = band.firstRow >> shift;
    const int rows = band.rows >> shift;
    const int skipped = (band.firstRow - band.windowTop) >> shift;
    const auto bytes = static_cast<std::size_t>(plane == 0 ? width_ : (width_ + 1) / 2);
    for (int row = 0; row < rows; ++row) {
      std::memcpy(
          frame.data[plane] + static_cast<std::ptrdiff_t>(first + row) * frame.linesize[plane],
          window.data[plane] + static_cast<std::ptrdiff_t>(skipped + row) * window.linesize[plane],
          bytes);
    }
  }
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
