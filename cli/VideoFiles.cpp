// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/VideoFiles.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "cli/LibraryLog.h"
#include "transcode/FfmpegPtr.h"

namespace vistorb::cli {

namespace {

// The file's video stream as FFmpeg finds it; null when there is none.
const AVStream* VideoStream(const FormatInput& input) {
  if (!input || avformat_find_stream_info(input.get(), nullptr) < 0) return nullptr;
  const int index = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  return index < 0 ? nullptr : input->streams[index];
}

FormatInput OpenQuietly(const std::string& path) {
  const LibraryLog::Silenced silenced;
  AVFormatContext* opened = nullptr;
  if (avformat_open_input(&opened, path.c_str(), nullptr, nullptr) < 0) return nullptr;
  return FormatInput(opened);
}

}  // namespace

bool OpensAsVideo(const std::string& path) {
  const FormatInput input = OpenQuietly(path);
  const LibraryLog::Silenced silenced;
  return VideoStream(input) != nullptr;
}

PictureSize VideoPictureSize(const std::string& path) {
  const FormatInput input = OpenQuietly(path);
  const LibraryLog::Silenced silenced;
  const AVStream* stream = VideoStream(input);
  if (stream == nullptr) return {};
  return {stream->codecpar->width, stream->codecpar->height};
}

FolderContents VideosInFolder(const std::string& folder) {
  namespace fs = std::filesystem;
  FolderContents contents;
  std::error_code error;
  std::vector<fs::path> files;
  for (fs::directory_iterator entry(folder, error), end; !error && entry != end;
       entry.increment(error)) {
    std::error_code typeError;
    // Hidden files are left out as a shell's * leaves them out; among them are the
    // intermediate files of conversions that write into this folder.
    if (entry->path().filename().string().starts_with('.')) continue;
    if (entry->is_regular_file(typeError)) files.push_back(entry->path());
  }
  if (error) {
    contents.error = "cannot list the folder '" + folder + "': " + error.message();
    return contents;
  }
  std::sort(files.begin(), files.end());
  for (const fs::path& file : files) {
    (OpensAsVideo(file.string()) ? contents.videos : contents.skipped).push_back(file.string());
  }
  return contents;
}

}  // namespace vistorb::cli
