// The window services of the command line: message boxes become lines on
// standard error at once (the job never waits for a user), the input and output
// attributes become "Input: 1920 x 1080" and "Output: 3768 x 1800, PATH" lines.
// The Open button has no counterpart; its return marks the end of the transcode.
//
// Threads: the job's worker calls the services; BeginInput belongs to the main
// thread while no job runs; the counters are read by the main thread at any time.
#pragma once

#include <functional>
#include <string>

#include "cli/Console.h"
#include "services/WindowServices.h"

namespace vistorb::cli {

class ConsoleWindowServices : public WindowServices {
 public:
  ConsoleWindowServices(Console& console, bool quiet) : console_(console), quiet_(quiet) {}

  // Before each job: names the input in the lines that follow and resets the
  // counters, as the window's Open does. onTranscodeEnded runs on the worker when
  // the pipeline gives the Open button back, before the outcome is shown.
  void BeginInput(const std::string& inputPath, std::function<void()> onTranscodeEnded);

  // After each job, once its worker has ended.
  void EndInput() { onTranscodeEnded_ = nullptr; }

  void SetFieldText(FieldRole role, const std::string& text) override;
  void EnableOpenButton(bool enabled) override;
  // "INPUT: TEXT"; in quiet mode only failures are shown.
  void ShowMessageBox(const std::string& text) override;

 private:
  void ShowInputSizeWhenKnown();

  Console& console_;
  const bool quiet_;
  std::string inputPath_;
  std::function<void()> onTranscodeEnded_;
  std::string inputWidth_, inputHeight_, outputWidth_, outputHeight_;
};

}  // namespace vistorb::cli
