// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/Console.h"

#include <unistd.h>

#include <cstdio>

namespace vistorb::cli {
namespace {

constexpr std::string_view kWipeLine = "\r\033[K";

void Write(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stderr); }

}  // namespace

bool Console::StandardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

void Console::Line(std::string_view text) {
  const std::lock_guard lock(mutex_);
  if (barShown_) Write(kWipeLine);
  barShown_ = false;
  Write(text);
  Write("\n");
  std::fflush(stderr);
}

void Console::Bar(std::string_view text) {
  const std::lock_guard lock(mutex_);
  Write(kWipeLine);
  Write(text);
  barShown_ = true;
  std::fflush(stderr);
}

void Console::ClearBar() {
  const std::lock_guard lock(mutex_);
  if (barShown_) Write(kWipeLine);
  barShown_ = false;
  std::fflush(stderr);
}

}  // namespace vistorb::cli
