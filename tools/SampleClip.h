// SPDX-License-Identifier: GPL-3.0-or-later
// Writes a synthetic camera clip: H.264 (or another codec) video showing a bright
// lens disc on a dark surround, with a pattern that shows orientation and motion,
// and an AAC tone. Used by vistorb-sample, the tests and the benchmarks.
#pragma once

#include <string>

namespace vistorb {

struct SampleClipOptions {
  int width = 320;
  int height = 240;
  int framesPerSecond = 30;
  int frameCount = 10;
  // Lens disc; a negative centre means the frame centre, a negative radius half
  // the shorter side.
  int lensCentreX = -1;
  int lensCentreY = -1;
  int lensRadius = -1;
  bool lens = true;        // false: every frame dark (no lens)
  bool audio = true;       // an AAC tone beside the video, 48 kHz, as long as the video
  int audioChannels = 2;   // 1 (mono) or 2 (stereo)
  bool fullRange = false;  // yuvj420p (full range) instead of yuv420p
  enum class Codec { H264, Mpeg4, Mjpeg } codec = Codec::H264;
};

// The container follows the file name's extension (.mp4, .mkv, .avi, ...).
// Mjpeg is always full range, Mpeg4 never. The same options give the same file.
// Returns an empty string on success, otherwise what went wrong; a failed write
// leaves no file behind.
std::string WriteSampleClip(const std::string& path, const SampleClipOptions& options);

}  // namespace vistorb
