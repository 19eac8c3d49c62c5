// SPDX-License-Identifier: GPL-3.0-or-later
// One scene encoded as cameras record it: a lens disc of saturated colours and greys,
// at two brightnesses, on a black surround, written in a chosen matrix, range,
// primaries and transfer (HLG and PQ included), tagged or not, made at test time with
// FFmpeg's encoders. The HDR encodings place the scene's white at HDR's reference
// white (BT.2408: 203 cd/m2, 75 % of HLG's signal, 58 % of PQ's) and may add a ring
// of highlights above it, which the SDR encodings of the same scene clip to white.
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

// SDR's white, as HDR's reference white shows it.
inline constexpr double kReferenceWhiteNits = 203.0;

struct ColourSceneLight {
  // The ring round the edge of the lens disc (from 0.8 of its radius out): none at
  // 0; reference white at 1; above 1, highlights that climb evenly in stops along
  // the ring's angle (anticlockwise from the right) from reference white to this
  // many times it.
  double ringPeak = 0;
  // Written into PQ streams when above 0: the content light level (MaxCLL) and the
  // mastering display's peak, in cd/m2.
  int maxContentLight = 0;
  int masteringPeak = 0;
};

// The ring's place on the disc, as a share of its radius.
inline constexpr double kRingInnerRadius = 0.8;

// The scene's light as a display shows it, in BGR, BT.709 primaries, linear, 1 at
// SDR's white (HDR's reference white): the lens disc centred, of radius
// height * 5 / 12.
cv::Mat ColourSceneLinear(int width, int height, const ColourSceneLight& light = {});

// PQ's signal (0 to 1) for a display light in cd/m2 (SMPTE ST 2084), and the light
// of a signal.
double PqCurve(double nits);
double PqNits(double signal);

// The scene as SDR BT.709 shows it (8-bit BGR): what lies above white is white.
cv::Mat ColourScene(int width, int height, const ColourSceneLight& light = {});

// frameCount pictures of the scene. An empty string on success, otherwise what went
// wrong; "no encoder NAME" when the build lacks one.
std::string WriteColourClip(const std::string& path, const ColourEncoding& encoding, int width,
                            int height, int frameCount, const ColourSceneLight& light = {});

}  // namespace vistorb::testing
