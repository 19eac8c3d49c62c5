// SPDX-License-Identifier: GPL-3.0-or-later
// Where a conversion's output will go, checked before any work: the file that is
// written (through symbolic links), the folder that holds it, and why it cannot be
// written, if it cannot. Nothing that is not a regular file is ever replaced.
//
// Threads: any; reads the file system only.
#pragma once

#include <sys/types.h>

#include <string>

namespace vistorb {

struct OutputCheck {
  enum class Problem {
    None,
    NotRegularFile,   // a folder, FIFO, device or socket is at the path
    CannotBeWritten,  // reason says why
    IsTheInput,       // the same file as the input; reason says so
  };
  Problem problem = Problem::None;
  std::string reason;  // CannotBeWritten only: the system's text, "Permission denied"
  // The file to write: the output path, or where its symbolic links end. The link
  // itself stays; its target gets the video.
  std::string targetPath;
  // The folder of targetPath, where files are made to be renamed onto it.
  std::string targetFolder;
  bool exists = false;  // a regular file is at targetPath and would be replaced

  bool Writable() const { return problem == Problem::None; }
};

// outputPath must not be the input (the same file, through links too). Relative
// paths are taken against the working directory.
OutputCheck CheckOutputPath(const std::string& outputPath, const std::string& inputPath);

// What the user is told when the check fails: "OUTPUT: not a regular file" or
// "OUTPUT: cannot be written: REASON".
std::string OutputProblemText(const std::string& outputPath, const OutputCheck& check);
std::string CannotBeWrittenText(const std::string& outputPath, const std::string& reason);
// A file that appeared at the output during the conversion is kept; the video (or
// the photo) went beside it.
std::string KeptBesideText(const std::string& outputPath, const std::string& placedPath,
                           bool photo);
// A stop that came once the video was in place.
std::string InPlaceBeforeStopText(const std::string& outputPath, bool replaced);

}  // namespace vistorb
