// SPDX-License-Identifier: GPL-3.0-or-later
// The videos and photos of a folder input, found by content: what FFmpeg opens and
// a conversion takes (MediaProbe::VideoOrPhoto). Names say nothing. Whatever else
// lies in the folder is skipped with a note that says what it is.
#pragma once

#include <string>
#include <vector>

#include "input/MediaProbe.h"

namespace vistorb::cli {

// The input as a conversion would see it, from one open; the library's complaints
// about files that are no video are kept back. keepOpen: a video's open is kept for
// its conversion (MediaProbe::opened).
MediaProbe ProbeQuietly(const std::string& path, bool keepOpen = false);

struct ProbedFile {
  std::string path;
  MediaProbe probe;
};

struct FolderContents {
  std::vector<ProbedFile> inputs;  // videos and photos, in name order, as paths below the folder
  // What is skipped, one note each: "FILE: skipped, not a video or photo", a link
  // that leads nowhere or in a loop, a FIFO, device or socket.
  std::vector<std::string> skipped;
  // Files that cannot be read, each told as "FILE: cannot be read: REASON".
  std::vector<std::string> unreadable;
  std::string error;  // the folder cannot be listed
};

// The entries directly inside the folder (not in folders below it), hidden ones
// left out; folders, and links to folders, are passed over without a word.
FolderContents InputsInFolder(const std::string& folder);

// The note for a readable file that is no camera's video or photo.
std::string NotAVideoOrPhotoText(const std::string& path);

}  // namespace vistorb::cli
