// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/VideoFiles.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "cli/LibraryLog.h"
#include "input/InputFile.h"

namespace vistorb::cli {
namespace {

// What a folder's entry is, asked of the entry itself and of where its links lead.
enum class EntryKind { File, Folder, DanglingLink, LinkLoop, NotRegularFile, Unreachable };

EntryKind KindOf(const std::string& path, std::string& reason) {
  struct stat entry {};
  if (lstat(path.c_str(), &entry) != 0) {
    reason = std::strerror(errno);
    return EntryKind::Unreachable;
  }
  const bool link = S_ISLNK(entry.st_mode);
  if (link && stat(path.c_str(), &entry) != 0) {
    if (errno == ENOENT) return EntryKind::DanglingLink;
    if (errno == ELOOP) return EntryKind::LinkLoop;
    reason = std::strerror(errno);
    return EntryKind::Unreachable;
  }
  if (S_ISDIR(entry.st_mode)) return EntryKind::Folder;
  return S_ISREG(entry.st_mode) ? EntryKind::File : EntryKind::NotRegularFile;
}

std::string Skipped(const std::string& path, const char* what) {
  return path + ": skipped, " + what;
}

}  // namespace

MediaProbe ProbeQuietly(const std::string& path, bool keepOpen) {
  const LibraryLog::Silenced silenced;
  return ProbeMedia(path, keepOpen);
}

std::string NotAVideoOrPhotoText(const std::string& path) {
  return path + ": not a video or photo";
}

FolderContents InputsInFolder(const std::string& folder) {
  namespace fs = std::filesystem;
  FolderContents contents;
  std::error_code error;
  std::vector<std::string> entries;
  for (fs::directory_iterator entry(folder, error), end; !error && entry != end;
       entry.increment(error)) {
    // Hidden files are left out as a shell's * leaves them out; among them are the
    // work folders of conversions that write into this folder.
    if (entry->path().filename().string().starts_with('.')) continue;
    entries.push_back(entry->path().string());
  }
  if (error) {
    contents.error = "cannot list the folder '" + folder + "': " + error.message();
    return contents;
  }
  std::sort(entries.begin(), entries.end());
  for (const std::string& path : entries) {
    std::string reason;
    switch (KindOf(path, reason)) {
      case EntryKind::Folder:
        continue;
      case EntryKind::DanglingLink:
        contents.skipped.push_back(Skipped(path, "a symbolic link to nothing"));
        continue;
      case EntryKind::LinkLoop:
        contents.skipped.push_back(Skipped(path, "a loop of symbolic links"));
        continue;
      case EntryKind::NotRegularFile:
        contents.skipped.push_back(Skipped(path, "not a regular file"));
        continue;
      case EntryKind::Unreachable:
        contents.unreadable.push_back(InputProblemText(path, false, reason));
        continue;
      case EntryKind::File:
        break;
    }
    MediaProbe probe = ProbeQuietly(path);
    if (probe.VideoOrPhoto()) {
      contents.inputs.push_back({path, std::move(probe)});
    } else if (!probe.Readable()) {
      contents.unreadable.push_back(
          InputProblemText(path, probe.notRegularFile, probe.unreadableReason));
    } else {
      contents.skipped.push_back(Skipped(path, "not a video or photo"));
    }
  }
  return contents;
}

}  // namespace vistorb::cli
