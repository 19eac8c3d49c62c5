// SPDX-License-Identifier: GPL-3.0-or-later
// The videos of a folder input, found by content: what FFmpeg opens, whose
// streams it reads and that holds a video stream a conversion converts (a still
// JPEG or PNG photo among them). Names say nothing.
#pragma once

#include <string>
#include <vector>

#include "transcode/MediaProbe.h"

namespace vistorb::cli {

// The input as a conversion would see it, from one open; the library's complaints
// about files that are no video are kept back.
MediaProbe ProbeQuietly(const std::string& path);

// FFmpeg opens the file and finds in it a video stream that a conversion converts.
inline bool IsVideo(const MediaProbe& probe) { return probe.opens && probe.HasVideo(); }

struct ProbedFile {
  std::string path;
  MediaProbe probe;
};

struct FolderContents {
  std::vector<ProbedFile> videos;    // in name order, as paths below the folder
  std::vector<std::string> skipped;  // regular files that are no video
  std::string error;                 // the folder cannot be listed
};

// The regular files directly inside the folder (not in folders below it), hidden
// ones left out.
FolderContents VideosInFolder(const std::string& folder);

}  // namespace vistorb::cli
