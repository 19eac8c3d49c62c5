// SPDX-License-Identifier: GPL-3.0-or-later
// The videos of a folder input, found by content: what FFmpeg opens, whose
// streams it reads and that holds a video stream. Names say nothing.
#pragma once

#include <string>
#include <vector>

namespace vistorb::cli {

// FFmpeg opens the file and finds a video stream in it. The library's complaints
// about files that are no video are kept back.
bool OpensAsVideo(const std::string& path);

struct PictureSize {
  int width = 0;
  int height = 0;
};
// The size of the pictures of the file's video stream; 0 x 0 when unknown.
PictureSize VideoPictureSize(const std::string& path);

struct FolderContents {
  std::vector<std::string> videos;   // in name order, as paths below the folder
  std::vector<std::string> skipped;  // regular files that are no video
  std::string error;                 // the folder cannot be listed
};

// The regular files directly inside the folder (not in folders below it), hidden
// ones left out.
FolderContents VideosInFolder(const std::string& folder);

}  // namespace vistorb::cli
