// SPDX-License-Identifier: GPL-3.0-or-later
#include "picture/ColourDescription.h"

extern "C" {
#include <libswscale/swscale.h>
}

namespace vistorb {
namespace {

// Players take an untagged picture from this width on as HD video.
constexpr int kHdWidth = 1280;

bool IsJpegFormat(AVPixelFormat format) {
  return format == AV_PIX_FMT_YUVJ420P || format == AV_PIX_FMT_YUVJ422P ||
         format == AV_PIX_FMT_YUVJ444P || format == AV_PIX_FMT_YUVJ440P ||
         format == AV_PIX_FMT_YUVJ411P;
}

}  // namespace

bool ColourDescription::IsHdr() const {
  return transfer == AVCOL_TRC_SMPTE2084 || transfer == AVCOL_TRC_ARIB_STD_B67;
}

ColourDescription DescribeColours(int width, AVPixelFormat format, AVColorSpace matrix,
                                  AVColorRange range, AVColorPrimaries primaries,
                                  AVColorTransferCharacteristic transfer) {
  const bool hd = width >= kHdWidth;
  ColourDescription described;
  // JPEG's YUV is BT.601 in full range, whatever the size (JFIF).
  if (matrix != AVCOL_SPC_UNSPECIFIED && matrix != AVCOL_SPC_RESERVED) {
    described.matrix = matrix;
  } else {
    described.matrix = hd && !IsJpegFormat(format) ? AVCOL_SPC_BT709 : AVCOL_SPC_SMPTE170M;
  }
  described.range =
      range == AVCOL_RANGE_JPEG || (range == AVCOL_RANGE_UNSPECIFIED && IsJpegFormat(format))
          ? AVCOL_RANGE_JPEG
          : AVCOL_RANGE_MPEG;
  described.primaries = primaries != AVCOL_PRI_UNSPECIFIED && primaries != AVCOL_PRI_RESERVED &&
                                primaries != AVCOL_PRI_RESERVED0
                            ? primaries
                            : (hd ? AVCOL_PRI_BT709 : AVCOL_PRI_SMPTE170M);
  described.transfer = transfer != AVCOL_TRC_UNSPECIFIED && transfer != AVCOL_TRC_RESERVED &&
                               transfer != AVCOL_TRC_RESERVED0
                           ? transfer
                           : (hd ? AVCOL_TRC_BT709 : AVCOL_TRC_SMPTE170M);
  return described;
}

ColourDescription DescribeColours(const AVFrame& picture) {
  return DescribeColours(picture.width, static_cast<AVPixelFormat>(picture.format),
                         picture.colorspace, picture.color_range, picture.color_primaries,
                         picture.color_trc);
}

ColourDescription OutputColours(const ColourDescription& input, int canvasWidth) {
  ColourDescription output = input;
  output.matrix = canvasWidth >= kHdWidth ? AVCOL_SPC_BT709 : AVCOL_SPC_SMPTE170M;
  output.range = AVCOL_RANGE_MPEG;
  return output;
}

const int* ScalerCoefficients(AVColorSpace matrix) {
  switch (matrix) {
    case AVCOL_SPC_BT709:
      return sws_getCoefficients(SWS_CS_ITU709);
    case AVCOL_SPC_FCC:
      return sws_getCoefficients(SWS_CS_FCC);
    case AVCOL_SPC_SMPTE240M:
      return sws_getCoefficients(SWS_CS_SMPTE240M);
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL:
      return sws_getCoefficients(SWS_CS_BT2020);
    default:
      return sws_getCoefficients(SWS_CS_ITU601);
  }
}

void SetScalerYuvColours(SwsContext& scaler, bool yuvIsSource, AVColorSpace matrix,
                         AVColorRange range) {
  int* inverseTable = nullptr;
  int* table = nullptr;
  int sourceRange = 0;
  int destinationRange = 0;
  int brightness = 0;
  int contrast = 0;
  int saturation = 0;
  if (sws_getColorspaceDetails(&scaler, &inverseTable, &sourceRange, &table, &destinationRange,
                               &brightness, &contrast, &saturation) < 0) {
    return;
  }
  const int* coefficients = ScalerCoefficients(matrix);
  int& yuvRange = yuvIsSource ? sourceRange : destinationRange;
  if (range != AVCOL_RANGE_UNSPECIFIED) yuvRange = range == AVCOL_RANGE_JPEG ? 1 : 0;
  sws_setColorspaceDetails(&scaler, yuvIsSource ? coefficients : inverseTable, sourceRange,
                           yuvIsSource ? table : coefficients, destinationRange, brightness,
                           contrast, saturation);
}

}  // namespace vistorb
