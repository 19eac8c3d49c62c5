// SPDX-License-Identifier: GPL-3.0-or-later
// A photo's bytes written as a new file, every write checked and the file on the
// disk (fsync) before it is closed: a full disk, a file-size limit or a failing
// device is told with the system's reason, never found out by a short file.
//
// Threads: any.
#pragma once

#include <cstddef>
#include <string>

namespace vistorb {

// Creates path (which must not exist) with size bytes of data; the system's reason
// when any step fails, else empty. A file that could not be written whole is
// removed.
std::string WriteNewFileDurably(const std::string& path, const unsigned char* data,
                                std::size_t size);

}  // namespace vistorb
