// SPDX-License-Identifier: GPL-3.0-or-later
// The window services of the command line, one instance per input: message boxes
// become lines "INPUT: TEXT" on standard error at once (the job never waits for a
// user); the log's notes are shown, its details only when verbose; the input and
// output attributes become "Input: 1920 x 1080" and "Output: 3768 x 1800, PATH"
// lines when verbose. The Open button has no counterpart; its return marks the end
// of the transcode.
//
// Threads: the job's worker calls the services; the counters are read by the main
// thread at any time.
#pragma once

#include <functional>
#include <string>

#include "cli/Console.h"
#include "cli/LibraryLog.h"
#include "services/WindowServices.h"

namespace vistorb::cli {

class ConsoleWindowServices : public WindowServices {
 public:
  // onTranscodeEnded runs on the worker when the pipeline gives the Open button
  // back, before the outcome is shown; it may be empty.
  ConsoleWindowServices(Console& console, Verbosity verbosity, std::string inputPath,
                        std::function<void()> onTranscodeEnded = {})
      : console_(console),
        verbosity_(verbosity),
        inputPath_(std::move(inputPath)),
        onTranscodeEnded_(std::move(onTranscodeEnded)) {}

  void SetFieldText(FieldRole role, const std::string& text) override;
  void EnableOpenButton(bool enabled) override;
  // In quiet mode only failures are shown.
  void ShowMessageBox(const std::string& text) override;
  void Log(LogLevel level, const std::string& line) override;

 private:
  void ShowInputSizeWhenKnown();
  bool Verbose() const { return verbosity_ == Verbosity::Verbose; }

  Console& console_;
  const Verbosity verbosity_;
  const std::string inputPath_;
  const std::function<void()> onTranscodeEnded_;
  std::string inputWidth_, inputHeight_, outputWidth_, outputHeight_;
};

}  // namespace vistorb::cli
