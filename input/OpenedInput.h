// SPDX-License-Identifier: GPL-3.0-or-later
// An input opened and its streams read, as the conversion reads it: what the probe
// made of a file, handed over to the conversion of the same file, so that the file is
// opened and its streams found once (a one-picture clip spends a good part of its
// time there).
//
// Threads: the handover may be copied and taken on any thread; the input taken
// belongs to its taker's thread.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "common/FfmpegPtr.h"
#include "input/InputFile.h"

namespace vistorb {

struct OpenedInput {
  explicit OpenedInput(const std::string& path) : file(path) {}
  InputFile file;
  FormatInput format;  // released before the file it reads
};

// One opened input on its way to its conversion through the copies of what carries
// it (the probe, a job's options): the first to take it owns it alone; when nobody
// has, the last copy closes it.
class InputHandover {
 public:
  InputHandover() = default;
  explicit InputHandover(std::unique_ptr<OpenedInput> input);

  // The input, once; null afterwards and when none was handed over.
  std::unique_ptr<OpenedInput> Take() const;

 private:
  struct Slot {
    std::mutex mutex;
    std::unique_ptr<OpenedInput> input;
  };
  std::shared_ptr<Slot> slot_;
};

}  // namespace vistorb
