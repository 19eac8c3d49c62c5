// SPDX-License-Identifier: GPL-3.0-or-later
// Decodes every video and audio stream of a file to its end, for the checks a user
// makes of a converted file: it plays cleanly, with every picture and all the sound.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vistorb::testing {

struct DecodedStream {
  int pictures = 0;
  std::int64_t samples = 0;
  int sampleRate = 0;
  int errors = 0;  // refused packets and pictures with decoding errors
};

// By stream index; streams of other kinds stay empty. None when the file does not open.
std::vector<DecodedStream> DecodeEveryStream(const std::string& path);

}  // namespace vistorb::testing
