// SPDX-License-Identifier: GPL-3.0-or-later
// One scene encoded as cameras record it: a lens disc of saturated colours and greys,
// at two brightnesses, on a black surround, written in a chosen matrix, range,
// primaries and transfer (HLG included), tagged or not, made at test time with
// FFmpeg's encoders.
#pragma once

#include <opencv2/core.hpp>
#include <string>

extern "C" {
#include <libavutil/pixfmt.h>
}

namespace vistorb::testing {

struct ColourEncoding {
  const char* name;
  const char* encoder;  // FFmpeg's name: libx264 and mjpeg (near) lossless, libx265 lossless
  AVPixelFormat format;
  AVColorSpace matrix;
  AVColorRange range;
  AVColorPrimaries primaries;
  AVColorTransferCharacteristic transfer;
  bool tagged;  // the description is written into the stream
};

// The scene as SDR BT.709 shows it, in BGR: the lens disc centred, of radius
// height * 5 / 12.
cv::Mat ColourScene(int width, int height);

// frameCount pictures of the scene. An empty string on success, otherwise what went
// wrong; "no encoder NAME" when the build lacks one. HLG (ARIB STD-B67) places the
// scene's white at HDR's reference white, 75 % of the signal.
std::string WriteColourClip(const std::string& path, const ColourEncoding& encoding, int width,
                            int height, int frameCount);

}  // namespace vistorb::testing
