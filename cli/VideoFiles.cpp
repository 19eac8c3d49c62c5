// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/VideoFiles.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "cli/LibraryLog.h"
#include "transcode/InputFile.h"

namespace vistorb::cli {

MediaProbe ProbeQuietly(const std::string& path) {
  const LibraryLog::Silenced silenced;
  return ProbeMedia(path);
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
    MediaProbe probe = ProbeQuietly(file.string());
    if (IsVideo(probe)) {
      contents.videos.push_back({file.string(), std::move(probe)});
    } else if (!probe.Readable()) {
      contents.unreadable.push_back(
          InputProblemText(file.string(), probe.notRegularFile, probe.unreadableReason));
    } else {
      contents.skipped.push_back(file.string());
    }
  }
  return contents;
}

}  // namespace vistorb::cli
