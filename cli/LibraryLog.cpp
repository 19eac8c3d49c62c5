// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/LibraryLog.h"

extern "C" {
#include <libavutil/log.h>
}

#include <atomic>
#include <cstdarg>
#include <string>
#include <vector>

namespace vistorb::cli {
namespace {

std::atomic<Console*> logConsole{nullptr};
std::atomic<int> shownLevel{AV_LOG_QUIET};

thread_local int silencedDepth = 0;
// The part of a line the library has written so far on this thread.
thread_local std::string pendingLine;
thread_local int printPrefix = 1;

void OnLibraryLog(void* context, int level, const char* format, va_list arguments) {
  if (level > shownLevel.load(std::memory_order_relaxed) || silencedDepth > 0) return;
  Console* console = logConsole.load(std::memory_order_acquire);
  if (console == nullptr) return;

  std::vector<char> text(1024);
  va_list copy;
  va_copy(copy, arguments);
  int prefix = printPrefix;
  const int length = av_log_format_line2(context, level, format, arguments, text.data(),
                                         static_cast<int>(text.size()), &printPrefix);
  if (length >= static_cast<int>(text.size())) {
    text.resize(static_cast<std::size_t>(length) + 1);
    av_log_format_line2(context, level, format, copy, text.data(), static_cast<int>(text.size()),
                        &prefix);
  }
  va_end(copy);
  if (length < 0) return;

  pendingLine += text.data();
  for (std::size_t end = pendingLine.find('\n'); end != std::string::npos;
       end = pendingLine.find('\n')) {
    std::string line = pendingLine.substr(0, end);
    pendingLine.erase(0, end + 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    console->Line(line);
  }
}

}  // namespace

LibraryLog::LibraryLog(Console& console, Verbosity verbosity) {
  const int level = verbosity == Verbosity::Verbose ? AV_LOG_INFO : AV_LOG_QUIET;
  shownLevel.store(level, std::memory_order_relaxed);
  logConsole.store(&console, std::memory_order_release);
  // Also the level of the libraries that log by themselves when told FFmpeg's (x265).
  av_log_set_level(level);
  av_log_set_callback(OnLibraryLog);
}

LibraryLog::~LibraryLog() {
  av_log_set_callback(av_log_default_callback);
  av_log_set_level(AV_LOG_INFO);
  logConsole.store(nullptr, std::memory_order_release);
}

LibraryLog::Silenced::Silenced() { ++silencedDepth; }

LibraryLog::Silenced::~Silenced() { --silencedDepth; }

}  // namespace vistorb::cli
