// SPDX-License-Identifier: GPL-3.0-or-later
// The stream over an input's own descriptor, from which a photo's header and metadata
// are read: it reads as std::ifstream reads the same file, and a path that is no
// regular file reads as nothing, without being opened.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <ios>
#include <string>

#include "input/InputFile.h"
#include "tests/support/ScratchDirectory.h"

namespace vistorb {
namespace {

TEST(InputFileStreamTest, ReadsAsTheFileStreamReadsAcrossItsBufferAndEverySeek) {
  const testing::ScratchDirectory scratch;
  // Longer than the stream's buffer, no byte like its neighbours.
  std::string bytes(200'000, '\0');
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    bytes[at] = static_cast<char>(at * 7 + at / 251);
  }
  testing::WriteFile("data.bin", bytes);
  const struct {
    std::ios::seekdir from;
    std::streamoff offset;
    std::streamsize count;
  } steps[] = {
      {std::ios::beg, 0, 10},       // from the start
      {std::ios::cur, 0, 70'000},   // over the buffer's edge
      {std::ios::cur, 100, 5},      // forward
      {std::ios::cur, -50'000, 3},  // back into an earlier buffer
      {std::ios::beg, 65'530, 12},  // across the edge of the first buffer
      {std::ios::end, -20, 40},     // past the end: a short read
      {std::ios::beg, 250'000, 4},  // from past the end: nothing
      {std::ios::end, 0, 1},
  };
  const InputFile file("data.bin");
  InputFileStream ours(file);
  std::ifstream theirs("data.bin", std::ios::binary);
  for (const auto& step : steps) {
    SCOPED_TRACE(std::to_string(step.from) + " " + std::to_string(step.offset));
    ours.clear();
    theirs.clear();
    ours.seekg(step.offset, step.from);
    theirs.seekg(step.offset, step.from);
    EXPECT_EQ(ours.tellg(), theirs.tellg());
    std::string read(static_cast<std::size_t>(step.count), '\0');
    std::string expected = read;
    ours.read(read.data(), step.count);
    theirs.read(expected.data(), step.count);
    ASSERT_EQ(ours.gcount(), theirs.gcount());
    EXPECT_EQ(read, expected);
    EXPECT_EQ(ours.eof(), theirs.eof());
  }
}

TEST(InputFileStreamTest, WhatIsNoRegularFileReadsAsNothing) {
  const testing::ScratchDirectory scratch;
  ASSERT_EQ(mkfifo("pipe", 0600), 0);
  for (const char* path : {"pipe", "missing", "."}) {
    SCOPED_TRACE(path);
    const InputFile file(path);
    InputFileStream stream(file);
    char byte = 0;
    EXPECT_FALSE(stream.read(&byte, 1));
    EXPECT_EQ(stream.gcount(), 0);
  }
}

}  // namespace
}  // namespace vistorb
