// SPDX-License-Identifier: GPL-3.0-or-later
// A photo written into the job's intermediate file, put in place as the output: it
// takes the permissions (and, where the process may, the owner) of the file it
// replaces, or those of any new file, and is renamed over the output path, so that
// the path holds the old file or the complete new photo.
//
// Threads: the job's worker.
#pragma once

#include <string>

namespace vistorb {

// The reason when the photo could not be put in place, else empty.
std::string PlacePhoto(const std::string& intermediatePath, const std::string& outputPath);

}  // namespace vistorb
