// SPDX-License-Identifier: GPL-3.0-or-later
#include "photo/PhotoFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vistorb {
namespace {

// Every byte, across short writes and interrupted ones; 0 or the error.
int WriteAll(int file, const unsigned char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = write(file, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return 0;
}

// 0 or the error of the first step that failed.
int WriteAndSync(int file, const unsigned char* data, std::size_t size) {
  if (const int error = WriteAll(file, data, size); error != 0) return error;
  if (fsync(file) != 0) return errno;
  // What the file system holds, not what the writes said.
  struct stat written {};
  if (fstat(file, &written) != 0) return errno;
  if (static_cast<std::size_t>(written.st_size) != size) return EIO;
  return 0;
}

}  // namespace

std::string WriteNewFileDurably(const std::string& path, const unsigned char* data,
                                std::size_t size) {
  const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (file < 0) return std::strerror(errno);
  int error = WriteAndSync(file, data, size);
  if (close(file) != 0 && error == 0) error = errno;
  if (error == 0) return {};
  unlink(path.c_str());
  return std::strerror(error);
}

}  // namespace vistorb
