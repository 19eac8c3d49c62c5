// SPDX-License-Identifier: GPL-3.0-or-later
#include "picture/BgrPictures.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

#include "common/Messages.h"

namespace vistorb {

BgrPictures::BgrPictures(ConversionContext& context, const InputChoice& choice,
                         const BgrThreads& threads)
    : context_(context), toneMapping_(choice.toneMap, threads.toneMapping), bgr_(threads.scaler) {}

bool BgrPictures::AcceptStream(const AVStream& stream) {
  const AVCodecParameters& parameters = *stream.codecpar;
  const auto format = static_cast<AVPixelFormat>(parameters.format);
  const ColourDescription colours =
      DescribeColours(parameters.width, format, parameters.color_space, parameters.color_range,
                      parameters.color_primaries, parameters.color_trc);
  toneMapping_.ReadStreamLight(stream);
  if (!colours.IsHdr()) return true;
  if (!ToneMapping::CanMap(colours)) {
    context_.Report(messages::kConstantLuminanceHdr);
    return false;
  }
  const AVPixFmtDescriptor* layout = av_pix_fmt_desc_get(format);
  if (colours.transfer == AVCOL_TRC_SMPTE2084 && layout && layout->comp[0].depth <= 8) {
    context_.Note(ConversionEvents::NoteLevel::Note, messages::kEightBitPq);
  }
  return true;
}

std::optional<BgrPictures::Announced> BgrPictures::AnnouncedBy(const AVCodecContext& decoder) {
  if (decoder.width <= 0 || decoder.height <= 0 || decoder.pix_fmt == AV_PIX_FMT_NONE) return {};
  const ColourDescription colours =
      DescribeColours(decoder.width, decoder.pix_fmt, decoder.colorspace, decoder.color_range,
                      decoder.color_primaries, decoder.color_trc);
  if (colours.IsHdr()) return {};
  return Announced{.width = decoder.width,
                   .height = decoder.height,
                   .format = decoder.pix_fmt,
                   .colours = colours};
}

void BgrPictures::Prepare(const Announced& announced) {
  bgr_.Prepare(announced.width, announced.height, announced.format, announced.colours);
}

cv::Mat BgrPictures::ToBgr(const AVFrame& picture) {
  const ColourDescription colours = DescribeColours(picture);
  if (!colours.IsHdr()) return bgr_.Convert(picture, colours);
  const AVFrame* mapped = toneMapping_.Map(picture, colours);
  if (mapped) return bgr_.Convert(*mapped);
  // Each such picture is lost; the user hears why once.
  if (!toneMappingReported_) {
    toneMappingReported_ = true;
    context_.Report(messages::kToneMappingFailed + toneMapping_.failure());
  }
  return {};
}

}  // namespace vistorb
