// SPDX-License-Identifier: GPL-3.0-or-later
// How a picture's colours are described (matrix, range, primaries, transfer) and the
// one rule for what an untagged value means: as players take it, BT.601 below 1280
// pixels wide and BT.709 from 1280, limited range unless the format is a JPEG one.
// The output's description follows from the input's (OutputColours).
//
// Threads: any; plain values.
#pragma once

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

namespace vistorb {

// Every field is known: never *_UNSPECIFIED.
struct ColourDescription {
  AVColorSpace matrix = AVCOL_SPC_BT709;
  AVColorRange range = AVCOL_RANGE_MPEG;
  AVColorPrimaries primaries = AVCOL_PRI_BT709;
  AVColorTransferCharacteristic transfer = AVCOL_TRC_BT709;

  // PQ (SMPTE 2084) or HLG (ARIB STD-B67): tone-mapped to SDR before the unwarp.
  bool IsHdr() const;
  bool operator==(const ColourDescription&) const = default;
};

// The picture's own tags, each missing one as players take it.
ColourDescription DescribeColours(const AVFrame& picture);

// The same, from the values one by one (a decoder's or a stream's).
ColourDescription DescribeColours(int width, AVPixelFormat format, AVColorSpace matrix,
                                  AVColorRange range, AVColorPrimaries primaries,
                                  AVColorTransferCharacteristic transfer);

// What the encoded output states, for SDR pictures described by input (tone-mapped
// pictures are BT.709 already) on a canvas this wide: the input's primaries and
// transfer, kept; limited range, as the encoder writes it; and the matrix a player
// would take for an untagged picture of the canvas's size, so that a player that
// ignores the tags shows the same colours as one that honours them.
ColourDescription OutputColours(const ColourDescription& input, int canvasWidth);

// swscale's coefficient table for the matrix (BT.601 for those it lacks).
const int* ScalerCoefficients(AVColorSpace matrix);

// Sets the matrix of the scaler's YUV side, and its range when range is not
// AVCOL_RANGE_UNSPECIFIED; the rest of its colour details stay its own. yuvIsSource:
// the scaler reads YUV (to BGR), else it writes YUV.
void SetScalerYuvColours(SwsContext& scaler, bool yuvIsSource, AVColorSpace matrix,
                         AVColorRange range = AVCOL_RANGE_UNSPECIFIED);

}  // namespace vistorb
