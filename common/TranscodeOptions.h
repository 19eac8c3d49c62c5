// SPDX-License-Identifier: GPL-3.0-or-later
// What a conversion is asked to do beyond the three settings: how the input is read,
// how the lens is found and read, how the video is encoded. The command line fills
// these directly; each part of the pipeline takes only its own share.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "unwarp/LensDetection.h"
#include "unwarp/Sampling.h"
#include "unwarp/StripOrientation.h"
#include "unwarp/View.h"

namespace vistorb {

// The curve that maps HDR (PQ or HLG) pictures' highlights into SDR.
enum class ToneMapCurve { Hable, Mobius, Reinhard, Clip };

// How the input is read.
struct InputChoice {
  // A video, or a photo (a single still JPEG or PNG picture) that becomes a photo.
  enum class Kind { Video, Photo };
  Kind kind = Kind::Video;
  // The German variant tells the user when the input cannot be opened.
  bool reportIllegalInputPath = false;
  // Mobius keeps the mid-tones as they are and rolls only the highlights off.
  ToneMapCurve toneMap = ToneMapCurve::Mobius;
  // The part of the input converted, in seconds from its beginning: from the first
  // picture at or after the start, for the duration (0: to the end). The window
  // converts the whole input.
  double startSeconds = 0.0;
  double durationSeconds = 0.0;

  bool Trims() const { return startSeconds > 0.0 || durationSeconds > 0.0; }
};

// How the lens is found and its picture read, and how the strip is laid on the
// canvas; as in the window by default.
struct UnwarpChoice {
  LensChoice lens;
  Sampling sampling = Sampling::Nearest;
  StripOrientation orientation;
  // Above 0: a canvas wider than this is scaled down to it (unwarp/OutputLayout.h).
  std::int32_t maxWidth = 0;
  // The sphere on its canvas (the window's), or a flat view cut from it.
  ViewChoice view;
};

// The video encoder beyond the window's parameters; whatever is left as it is
// keeps the window's encoder exactly.
struct EncoderChoice {
  enum class Codec { H264, Hevc };
  Codec codec = Codec::H264;
  double constantQuality = -1.0;  // 0 to 51: x264's or x265's CRF instead of a bit rate
  std::int64_t bitRate = 0;       // above 0: bits per second instead of the input's
  std::string preset;             // the encoder's preset by name; empty: its default
  // Encoder threads asked; 1 as in the window, 0 lets the plan use every core. The
  // conversion's thread plan (plan/ThreadPlan.h) follows from them.
  int threads = 1;
  // What the conversion may take of the machine, for its thread plan: the cores,
  // and the memory the encoder memory plan (EncoderMemoryPlan.h) then chooses the
  // threads within where threads is 0, and checks them in otherwise. The command
  // line sets it; the window does not plan.
  struct MachineShare {
    int cores = 1;
    int conversionsAtOnce = 1;
    std::int64_t availableBytes = -1;  // for all of them; below 0: not known
    // The address space left under the process's limit, for all of them; below 0:
    // no limit.
    std::int64_t addressSpaceBytes = -1;
  };
  std::optional<MachineShare> machine;
};

enum class PhotoFormat { Jpeg, Png };

// How a photo is written.
struct PhotoChoice {
  // Decided once with the output's name (job/OutputDestination.h) and handed down.
  PhotoFormat format = PhotoFormat::Jpeg;
  int jpegQuality = 92;  // 1 to 100, libjpeg's scale
};

// What a conversion is asked to do beyond the settings; each part of the pipeline
// takes its own share.
struct TranscodeOptions {
  InputChoice input;
  UnwarpChoice unwarp;
  EncoderChoice encoder;
  PhotoChoice photo;
};

}  // namespace vistorb
