// SPDX-License-Identifier: GPL-3.0-or-later
// The last step of a conversion: the finished video, complete in its work folder,
// renamed into place. A file that is there is replaced only when the user has
// agreed to it; otherwise the rename never replaces anything, even a file that
// appeared during the conversion, and the video goes to the next free name beside
// it ("NAME-2.mp4", "NAME-3.mp4", ...). Nothing that is not a regular file is ever
// replaced.
//
// What is placed is on the disk first: the file is flushed (fsync) before the
// rename and its folder after it, so that a power cut after the outcome never
// leaves a short or empty file where a complete one, or an earlier good one, was.
//
// Threads: any; one call per finished video.
#pragma once

#include <string>

namespace vistorb {

struct Placement {
  bool placed = false;
  std::string path;       // where the video went: target, or the free name beside it
  bool replaced = false;  // a file at target was replaced (as agreed)
  std::string reason;     // not placed: the system's text
};

// Flushes the file's data (or, for a folder, its entries) to the disk; the system's
// reason when that fails, else empty.
std::string FlushToDisk(const std::string& path);

// finished: a file of ours on target's file system. replace: the user agreed to
// replace a regular file at target; the video then takes that file's permissions
// (and its owner and group, where the process may set them).
Placement PlaceOutput(const std::string& finished, const std::string& target, bool replace);

// target with "-N" before its extension: "out/clip-2.mp4" for 2.
std::string NumberedName(const std::string& target, int number);

}  // namespace vistorb
