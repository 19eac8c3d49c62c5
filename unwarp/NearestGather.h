// SPDX-License-Identifier: GPL-3.0-or-later
// The nearest-pixel gather: table-given lens pixels copied into consecutive output
// pixels. Called from the engine's parallel loops; each call writes only its own
// pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vistorb {

inline constexpr std::size_t kGatherPixelBytes = 3;

// A wide copy moves four bytes: the fourth lands on the next pixel of the row,
// which the next copy overwrites. It needs one readable byte past the source pixel.
template <bool kWide>
void CopyPixel(const std::uint8_t* source, std::uint8_t* target) {
  if constexpr (kWide) {
    std::uint32_t pixel;
    std::memcpy(&pixel, source, sizeof pixel);
    std::memcpy(target, &pixel, sizeof pixel);
  } else {
    std::memcpy(target, source, kGatherPixelBytes);
  }
}

// Gathers kRows consecutive table rows of cols entries column by column: the samples
// of one strip column lie side by side on one ray, so after the first they are
// nearly always in cache. The last column takes exact three-byte copies, so no write
// leaves the row (rows may belong to different threads).
template <bool kWide, std::int32_t kRows>
void GatherRows(const std::uint8_t* lensBase, const std::int32_t* offsets, std::int32_t cols,
                std::uint8_t* target) {
  const std::size_t rowEntries = static_cast<std::size_t>(cols);
  const std::size_t rowBytes = kGatherPixelBytes * rowEntries;
  for (std::int32_t column = 0; column + 1 < cols; ++column) {
    for (std::int32_t row = 0; row < kRows; ++row) {
      CopyPixel<kWide>(lensBase + offsets[row * rowEntries + column],
                       target + row * rowBytes + kGatherPixelBytes * column);
    }
  }
  for (std::int32_t row = 0; row < kRows; ++row) {
    const std::size_t last = row * rowEntries + (cols - 1);
    CopyPixel<false>(lensBase + offsets[last], target + kGatherPixelBytes * last);
  }
}

// count consecutive pixels of one row, none written past the last.
inline void GatherNearestRun(const std::uint8_t* lensBase, bool wide, const std::int32_t* offsets,
                             std::int32_t count, std::uint8_t* target) {
  if (count <= 0) return;
  if (wide) {
    GatherRows<true, 1>(lensBase, offsets, count, target);
  } else {
    GatherRows<false, 1>(lensBase, offsets, count, target);
  }
}

}  // namespace vistorb
