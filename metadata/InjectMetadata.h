// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the final output file with spherical-video metadata by calling the
// Python module metadata_utils in an embedded interpreter.
//
// Threads: any; calls from several jobs of one process run one at a time (the
// interpreter is one per process). Each call starts and shuts down its own.
#pragma once

#include <filesystem>
#include <string>

namespace vistorb {

// How a call ended. On failure, reason is one line for the user (no traceback,
// no newline) and detail what the interpreter reported, for the log.
struct InjectResult {
  bool ok = false;
  std::string reason;
  std::string detail;
  // A system error that ended the call (an OSError): its text, "No space left on
  // device", and the file it names, if it names one.
  std::string systemReason;
  std::string systemErrorPath;
};

// The folder installed beside the program (share/vistorb/metadata_modual next to
// its bin/), and only that one; empty when the program's own path is not known.
std::filesystem::path FindMetadataModuleFolder();

// ok when metadata_utils was imported and inject_metadata(inputPath, outputPath)
// returned normally, whatever it returned.
InjectResult InjectMetadata(const std::string& inputPath, const std::string& outputPath);
InjectResult InjectMetadata(const std::string& inputPath, const std::string& outputPath,
                            const std::filesystem::path& moduleFolder);

}  // namespace vistorb
