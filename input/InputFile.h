// SPDX-License-Identifier: GPL-3.0-or-later
// An input file as the pipeline reads it. Only a regular file is read: a FIFO, a
// device, a socket or a folder is refused before anything could wait on it. The
// file is opened without blocking and FFmpeg reads it through that one descriptor,
// so the file that was checked is the file that is read. A URL of another protocol
// (tcp://, say) is left to FFmpeg and the conversion's interrupt callback. A photo's
// header and metadata are read from the same descriptor (InputFileStream), beside
// FFmpeg's reading.
//
// Threads: any; one instance per open input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <streambuf>
#include <string>
#include <vector>

#include "common/FfmpegPtr.h"

namespace vistorb {

class InputFile {
 public:
  enum class Problem {
    None,
    NotRegularFile,  // a FIFO, device, socket or folder is at the path
    CannotBeRead,    // reason says why
  };

  explicit InputFile(const std::string& path);
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile();

  Problem problem() const { return problem_; }
  // CannotBeRead: the system's text, "Permission denied".
  const std::string& reason() const { return reason_; }
  std::uint64_t size() const { return size_; }

  // The container read from this file (as avformat_open_input does, naming it path for
  // the demultiplexers' guesses). A reader that would open other files or the network
  // (a playlist's, say) is refused before it reads anything, as invalid data. 0 or
  // FFmpeg's error; format holds it on success and must be released before this file.
  int OpenFormat(FormatInput& format, const std::string& path,
                 const AVIOInterruptCB* interrupt = nullptr);

  // Up to size bytes from offset, read without moving the position FFmpeg reads
  // from: the count read, 0 at the end, -1 on an error or without a descriptor (a
  // problem, a URL).
  std::int64_t ReadAt(std::uint64_t offset, void* bytes, std::size_t size) const;

 private:
  Problem problem_ = Problem::None;
  std::string reason_;
  std::uint64_t size_ = 0;
  bool url_ = false;  // a URL of a protocol other than a file's
  int descriptor_ = -1;
  AVIOContext* io_ = nullptr;  // owned, with its buffer
};

// The file's bytes from its start as a stream, read at their own offsets (ReadAt):
// what FFmpeg reads is not disturbed. A file with a problem, or a URL, reads as an
// empty stream. The file must outlive the stream.
class InputFileStream : public std::istream {
 public:
  explicit InputFileStream(const InputFile& file);

 private:
  class Buffer : public std::streambuf {
   public:
    explicit Buffer(const InputFile& file) : file_(file) {}

   protected:
    int_type underflow() override;
    pos_type seekoff(off_type offset, std::ios_base::seekdir direction,
                     std::ios_base::openmode which) override;
    pos_type seekpos(pos_type position, std::ios_base::openmode which) override;

   private:
    const InputFile& file_;
    std::vector<char> bytes_;
    std::uint64_t start_ = 0;  // the file's offset of bytes_' first byte
  };
  Buffer buffer_;
};

// What the user is told: "INPUT: not a regular file", "INPUT: cannot be read: REASON";
// InputProblem without the path.
std::string InputProblemText(const std::string& path, bool notRegularFile,
                             const std::string& reason);
std::string InputProblem(bool notRegularFile, const std::string& reason);

}  // namespace vistorb
