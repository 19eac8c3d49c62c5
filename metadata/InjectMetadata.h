// Writes the final output file with spherical-video metadata by calling the
// Python module metadata_utils in an embedded interpreter.
//
// Threads: the job's worker thread; one call at a time per process (the
// interpreter is one per process). Each call starts and shuts down its own.
#pragma once

#include <filesystem>
#include <string>

namespace vistorb {

// "./Python27/metadata_modual" below the working directory if it exists, else the
// folder installed beside the program.
std::filesystem::path FindMetadataModuleFolder();

// True when metadata_utils was imported and inject_metadata(inputPath, outputPath)
// returned normally, whatever it returned.
bool InjectMetadata(const std::string& inputPath, const std::string& outputPath);
bool InjectMetadata(const std::string& inputPath, const std::string& outputPath,
                    const std::filesystem::path& moduleFolder);

}  // namespace vistorb
