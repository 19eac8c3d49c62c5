// SPDX-License-Identifier: GPL-3.0-or-later
// The levels of H.264 (Table A-1) and HEVC (Tables A.8 and A.9, Main tier) that a
// picture size and rate need, and what most devices decode: a player tells from the
// level whether it can play a stream, and hardware H.264 decoders stop at 4096
// pixels of width. The encoders choose their level themselves; these say which one
// they should choose, and whether the output will play on phones, headsets and TVs.
// Pure functions; any thread.
#pragma once

#include <cstdint>
#include <string>

namespace vistorb {

// Levels as the streams carry them: H.264's level_idc (10 x the level: 51 for 5.1),
// HEVC's general_level_idc (30 x the level: 153 for 5.1).
struct CodecLevel {
  int idc = 0;       // 0: beyond every level
  std::string name;  // "5.1", "6"; empty for 0
};

// The lowest level whose frame size, frame dimensions and picture rate hold a
// width x height picture at framesPerSecond (0 or less: the size alone).
CodecLevel LowestH264Level(int width, int height, double framesPerSecond);
CodecLevel LowestHevcLevel(int width, int height, double framesPerSecond);

// The widest that most phones, headsets and TVs decode in H.264, and in HEVC.
inline constexpr int kWidestCommonH264 = 4096;
inline constexpr int kWidestCommonHevc = 8192;

// An H.264 picture that most devices decode: within level 5.2's frame size (36,864
// macroblocks) and at most kWidestCommonH264 wide.
bool H264PlaysWidely(int width, int height);

// The widest even width, at most kWidestCommonH264 and at most width, at which the
// picture, scaled down in proportion (its height even), plays widely in H.264; 0
// when none does.
int WidestWidelyPlayingWidth(int width, int height);

}  // namespace vistorb
