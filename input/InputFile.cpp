// SPDX-License-Identifier: GPL-3.0-or-later
#include "input/InputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "input/CameraMedia.h"

namespace vistorb {
namespace {

constexpr int kBufferSize = 1 << 16;
// The stream's reads: a header or a metadata segment takes one or two.
constexpr std::size_t kStreamBufferSize = 1 << 16;

int Read(void* opaque, std::uint8_t* buffer, int size) {
  const int descriptor = *static_cast<int*>(opaque);
  for (;;) {
    const ssize_t read = ::read(descriptor, buffer, static_cast<std::size_t>(size));
    if (read > 0) return static_cast<int>(read);
    if (read == 0) return AVERROR_EOF;
    if (errno != EINTR) return AVERROR(errno);
  }
}

std::int64_t Seek(void* opaque, std::int64_t offset, int whence) {
  const int descriptor = *static_cast<int*>(opaque);
  if (whence & AVSEEK_SIZE) {
    struct stat entry {};
    return fstat(descriptor, &entry) == 0 ? entry.st_size : AVERROR(errno);
  }
  const off_t position = lseek(descriptor, offset, whence & ~AVSEEK_FORCE);
  return position < 0 ? AVERROR(errno) : position;
}

}  // namespace

InputFile::InputFile(const std::string& path) {
  // A URL of another protocol (tcp://, ...) is FFmpeg's to open, where the stop's
  // interrupt callback ends any wait; only files are asked of the file system.
  const char* protocol = avio_find_protocol_name(path.c_str());
  if (protocol != nullptr && std::strcmp(protocol, "file") != 0) {
    url_ = true;
    return;
  }
  // Asked of the path first, so that nothing waits on an open: a FIFO's open waits for
  // a writer, a socket cannot be opened at all.
  struct stat entry {};
  if (stat(path.c_str(), &entry) != 0) {
    problem_ = Problem::CannotBeRead;
    reason_ = std::strerror(errno);
    return;
  }
  if (!S_ISREG(entry.st_mode)) {
    problem_ = Problem::NotRegularFile;
    return;
  }
  // Without blocking all the same: the path may lead elsewhere by now. The descriptor
  // decides.
  descriptor_ = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (descriptor_ < 0) {
    problem_ = Problem::CannotBeRead;
    reason_ = std::strerror(errno);
    return;
  }
  if (fstat(descriptor_, &entry) != 0 || !S_ISREG(entry.st_mode)) {
    problem_ = Problem::NotRegularFile;
    return;
  }
  size_ = static_cast<std::uint64_t>(entry.st_size);
}

InputFile::~InputFile() {
  if (io_ != nullptr) {
    av_freep(&io_->buffer);
    avio_context_free(&io_);
  }
  if (descriptor_ >= 0) close(descriptor_);
}

int InputFile::OpenFormat(FormatInput& format, const std::string& path,
                          const AVIOInterruptCB* interrupt) {
  if (problem_ != Problem::None || io_ != nullptr) return AVERROR(EINVAL);
  if (!url_) {
    auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferSize));
    if (buffer == nullptr) return AVERROR(ENOMEM);
    io_ = avio_alloc_context(buffer, kBufferSize, 0, &descriptor_, Read, nullptr, Seek);
    if (io_ == nullptr) {
      av_free(buffer);
      return AVERROR(ENOMEM);
    }
  }
  // The reader is chosen first, as avformat_open_input would choose it, so that one
  // that would open other files or the network never reads its own.
  const AVInputFormat* reader = nullptr;
  if (io_ != nullptr) {
    if (const int error = av_probe_input_buffer2(io_, &reader, path.c_str(), nullptr, 0, 0);
        error < 0) {
      return error;
    }
    if (!ReaderStaysInItsFile(*reader)) return AVERROR_INVALIDDATA;
  }
  AVFormatContext* opened = avformat_alloc_context();
  if (opened == nullptr) return AVERROR(ENOMEM);
  opened->pb = io_;
  if (interrupt != nullptr) opened->interrupt_callback = *interrupt;
  // On failure avformat_open_input frees the context itself, but not our I/O context.
  if (const int error = avformat_open_input(&opened, path.c_str(), reader, nullptr); error < 0) {
    return error;
  }
  format.reset(opened);
  return 0;
}

std::int64_t InputFile::ReadAt(std::uint64_t offset, void* bytes, std::size_t size) const {
  if (descriptor_ < 0 || problem_ != Problem::None) return -1;
  for (;;) {
    const ssize_t read = pread(descriptor_, bytes, size, static_cast<off_t>(offset));
    if (read >= 0 || errno != EINTR) return read;
  }
}

InputFileStream::InputFileStream(const InputFile& file) : std::istream(nullptr), buffer_(file) {
  rdbuf(&buffer_);
}

InputFileStream::Buffer::int_type InputFileStream::Buffer::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  start_ += static_cast<std::uint64_t>(egptr() - eback());
  bytes_.resize(kStreamBufferSize);
  const std::int64_t read = file_.ReadAt(start_, bytes_.data(), bytes_.size());
  if (read <= 0) {
    setg(nullptr, nullptr, nullptr);
    return traits_type::eof();
  }
  setg(bytes_.data(), bytes_.data(), bytes_.data() + read);
  return traits_type::to_int_type(*gptr());
}

InputFileStream::Buffer::pos_type InputFileStream::Buffer::seekoff(off_type offset,
                                                                   std::ios_base::seekdir direction,
                                                                   std::ios_base::openmode which) {
  if ((which & std::ios_base::in) == 0) return pos_type(off_type(-1));
  off_type from = 0;
  if (direction == std::ios_base::cur) {
    from = static_cast<off_type>(start_) + (gptr() - eback());
  } else if (direction == std::ios_base::end) {
    from = static_cast<off_type>(file_.size());
  }
  return seekpos(pos_type(from + offset), which);
}

InputFileStream::Buffer::pos_type InputFileStream::Buffer::seekpos(pos_type position,
                                                                   std::ios_base::openmode which) {
  if ((which & std::ios_base::in) == 0 || off_type(position) < 0) return pos_type(off_type(-1));
  // The next read starts there.
  start_ = static_cast<std::uint64_t>(off_type(position));
  setg(nullptr, nullptr, nullptr);
  return position;
}

std::string InputProblemText(const std::string& path, bool notRegularFile,
                             const std::string& reason) {
  return path + ": " + InputProblem(notRegularFile, reason);
}

std::string InputProblem(bool notRegularFile, const std::string& reason) {
  return notRegularFile ? "not a regular file" : "cannot be read: " + reason;
}

}  // namespace vistorb
