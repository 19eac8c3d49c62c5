// SPDX-License-Identifier: GPL-3.0-or-later
// The file of --view-path: the keys of a moving view, one a line,
//   TIME YAW PITCH ROLL FOV
// TIME as --start takes it (seconds or [HH:]MM:SS[.frac]) into the input, each later
// than the line before; YAW, PITCH and ROLL in degrees as --yaw, --pitch and --roll
// take them, YAW reached the shorter way round from the key before unless written
// >DEGREES (turning right to it) or <DEGREES (left); FOV the horizontal field of
// view, 1 to 150 degrees. '#' begins a comment; blank lines are passed over. Numbers
// are read as the C locale writes them, whatever the user's.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/TranscodeOptions.h"

namespace vistorb::cli {

struct ReadViewPath {
  std::optional<ViewPath> path;
  // What is wrong, naming the file and the line: "keys.txt: line 3: FOV needs
  // degrees from 1 to 150, not '170'".
  std::string error;
};

// The keys of text, the file's contents; fileName names it in the messages.
ReadViewPath ParseViewPath(std::string_view text, std::string_view fileName);

// The file's keys. Only a regular file is read (a FIFO would never end).
ReadViewPath ReadViewPathFile(const std::string& fileName);

}  // namespace vistorb::cli
