// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the final output file with spherical-video metadata by calling the
// Python module metadata_utils in an embedded interpreter.
//
// Threads: any; calls from several jobs of one process run one at a time (the
// interpreter is one per process). Each injection starts and shuts down its own.
#pragma once

#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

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

// One injection made ready ahead of its call: its interpreter is started and the
// module loaded on a thread of its own as soon as the process's interpreter is free,
// so that at the end of a conversion only the call is left (starting Python and
// loading the module take about 13 ms, a good part of a short clip's time). The
// interpreter is still this injection's alone, and shut down before Inject returns.
// A ready injection keeps the process's interpreter until then: it suits a
// conversion that has the machine alone, while the others' injections wait.
class MetadataInjection {
 public:
  explicit MetadataInjection(std::filesystem::path moduleFolder);
  MetadataInjection(const MetadataInjection&) = delete;
  MetadataInjection& operator=(const MetadataInjection&) = delete;
  // Never asked: the interpreter shuts down unused (at once, or without starting
  // when another injection still has it).
  ~MetadataInjection();

  // As InjectMetadata; once.
  InjectResult Inject(const std::string& inputPath, const std::string& outputPath);

 private:
  struct Paths {
    std::string input;
    std::string output;
  };

  // The interpreter's whole life, on the calling thread.
  InjectResult Run();
  // Waits for the interpreter to be free; false when the injection is no longer wanted.
  bool AwaitInterpreter();
  // The files, once asked; nothing when the injection is no longer wanted.
  std::optional<Paths> AwaitPaths();

  const std::filesystem::path moduleFolder_;
  // Guarded by the mutex all injections share.
  std::optional<Paths> paths_;
  bool abandoned_ = false;
  std::optional<InjectResult> result_;
  std::exception_ptr thrown_;
  // Last: joined before the rest goes. Not joinable when no thread could be had;
  // Inject then does the whole injection itself.
  std::jthread thread_;
};

}  // namespace vistorb
