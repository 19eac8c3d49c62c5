// SPDX-License-Identifier: GPL-3.0-or-later
// The decoded pictures of a conversion in the packed BGR that the unwarp engine
// reads, SDR as their description says: HDR (PQ or HLG) pictures are tone-mapped on
// the way. Before the decoder opens, the stream's colours are checked: HDR the tone
// mapping cannot read is refused, and 8-bit PQ noted.
//
// Threads: the conversion's reading side (the job's worker thread) only.
#pragma once

#include <opencv2/core.hpp>
#include <optional>

#include "common/ConversionContext.h"
#include "common/FfmpegPtr.h"
#include "common/TranscodeOptions.h"
#include "picture/BgrConversion.h"
#include "picture/ColourDescription.h"
#include "picture/ToneMapping.h"

namespace vistorb {

// The threads of the conversion into BGR and of the tone mapping.
struct BgrThreads {
  int scaler = 1;  // at most (BgrConversion)
  int toneMapping = 1;
};

class BgrPictures {
 public:
  BgrPictures(ConversionContext& context, const InputChoice& choice, const BgrThreads& threads);
  BgrPictures(const BgrPictures&) = delete;
  BgrPictures& operator=(const BgrPictures&) = delete;

  // The stream's colours, before its decoder opens: false (told) for HDR that cannot
  // be tone-mapped. Keeps the stream's light facts for the tone mapping.
  bool AcceptStream(const AVStream& stream);
  // The picture format a decoder announces before its pictures, for which the BGR
  // conversion can be made ready (Prepare); none when it announces none, or HDR.
  struct Announced {
    int width = 0;
    int height = 0;
    AVPixelFormat format = AV_PIX_FMT_NONE;
    ColourDescription colours;
  };
  static std::optional<Announced> AnnouncedBy(const AVCodecContext& decoder);
  // The BGR conversion made ready for that format; otherwise, and whenever a picture
  // differs, it is made per picture. May run on another thread while nothing else of
  // this object is called.
  void Prepare(const Announced& announced);
  // The picture in BGR (in SDR, as its description says), valid until the next call;
  // empty when it cannot be converted.
  cv::Mat ToBgr(const AVFrame& picture);
  // The colours of the BGR pictures: the input's, or SDR BT.709 once tone-mapped.
  const ColourDescription& colours() const { return bgr_.colours(); }
  // From now on only this part of each picture is needed (BgrConversion::ConvertOnly).
  void ConvertOnly(const cv::Rect& part) { bgr_.ConvertOnly(part); }

 private:
  ConversionContext& context_;
  bool toneMappingReported_ = false;
  ToneMapping toneMapping_;
  BgrConversion bgr_;
};

}  // namespace vistorb
