// SPDX-License-Identifier: GPL-3.0-or-later
// Input files made at test time: damaged copies, remuxed copies and plain disc clips.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" {
#include <libavutil/avutil.h>
}

namespace vistorb::testing {

// size bytes of a fixed pseudo-random sequence.
void WriteRandomBytes(const std::string& path, std::size_t size);

// The first fraction of the source's bytes.
void WriteTruncatedCopy(const std::string& source, const std::string& destination, double fraction);

struct RemuxOptions {
  AVMediaType keepStreamsOf = AVMEDIA_TYPE_UNKNOWN;  // unknown: every stream
  AVMediaType dropPacketsOf = AVMEDIA_TYPE_UNKNOWN;  // declared, but without packets
  bool reverseStreamOrder = false;
  // MP4 and MOV: the index before the media data, as phones write it, so that a cut
  // copy still tells its whole length.
  bool indexFirst = false;
};
// Copies the source's streams into a container chosen by the destination's name.
// Returns false when that fails.
bool Remux(const std::string& source, const std::string& destination,
           const RemuxOptions& options = {});

// An H.264 MP4 without audio: a disc of one grey level on a surround of another,
// every picture alike, in full range (yuvj420p) or limited range.
struct FlatDiscClip {
  int width = 320;
  int height = 240;
  int radius = 100;
  int frameCount = 6;
  int framesPerSecond = 15;
  std::uint8_t discLuma = 200;
  std::uint8_t surroundLuma = 16;
  bool fullRange = false;
  // Above 0: pictures are reordered, so the decoder holds some back until drained.
  int maxBFrames = 0;
};
bool WriteFlatDiscClip(const std::string& path, const FlatDiscClip& clip);

}  // namespace vistorb::testing
