// SPDX-License-Identifier: GPL-3.0-or-later
// The three user settings of a conversion, and the guarded copy that the window
// and a running job share. No Qt: the core, the window and the CLI all use it.
#pragma once

#include <bit>
#include <cstdint>
#include <mutex>
#include <string>

namespace vistorb {

// The single-precision value nearest 11/7, which the settings dialog's Panorama
// choice hands over.
inline constexpr float PANORAMA_MODE_VALUE = 1.5714285373687744f;
static_assert(std::bit_cast<std::uint32_t>(PANORAMA_MODE_VALUE) == 0x3FC92492u);

// The output when none is chosen, in the working directory; a photo's default takes
// its format's extension instead (job/OutputDestination.h).
inline constexpr const char* kDefaultOutputPath = "Vistorb.mp4";

struct ConversionSettings {
  // 0.0: Cylinder. Above 0: Panorama, and the ratio that sets the canvas height.
  float projectionMode = 0.0f;
  // true: the engine halves the output width.
  bool compressWidth = false;
  // Path (bytes) of the final output file.
  std::string outputPath = kDefaultOutputPath;
};

// Settings replaced all at once by the UI thread and read by the job thread.
class SharedSettings {
 public:
  SharedSettings() = default;
  explicit SharedSettings(ConversionSettings initial) : settings_(std::move(initial)) {}

  ConversionSettings Get() const {
    std::lock_guard lock(mutex_);
    return settings_;
  }
  void Set(ConversionSettings settings) {
    std::lock_guard lock(mutex_);
    settings_ = std::move(settings);
  }

 private:
  mutable std::mutex mutex_;
  ConversionSettings settings_;
};

}  // namespace vistorb
