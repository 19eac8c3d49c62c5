// The values of the lens and quality options (--lens, --crf, --bitrate, --preset,
// --codec): each read into the field it sets. No input or output.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "transcode/ConvertVideo.h"

namespace vistorb::cli {

// Each returns an empty string when the value is good and has been stored, else
// what the user is told (the field is left as it was).
// X,Y,R (pixels of the input picture; R above 0) or "fit".
std::string ReadLens(std::string_view value, LensPlacement& lens);
// A constant quality from 0 (best) to 51.
std::string ReadCrf(std::string_view value, std::optional<double>& crf);
// Bits per second, with an optional k, M or G (thousands, millions, billions): 20M.
std::string ReadBitRate(std::string_view value, std::int64_t& bitRate);
// One of the encoders' presets, ultrafast to veryslow.
std::string ReadPreset(std::string_view value, std::string& preset);
// h264 or hevc.
std::string ReadCodec(std::string_view value, VideoCodec& codec);

}  // namespace vistorb::cli
