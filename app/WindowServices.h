// SPDX-License-Identifier: GPL-3.0-or-later
// The window's operations that a conversion's events become (WindowJobEvents): value
// fields by role, the Open button, blocking message boxes, and the two progress
// counters that the progress timer reads. The Qt main window implements them.
//
// Threads: every call may come from the job's worker thread. Each call is
// synchronous: the text is shown, the button state holds, the message box has been
// dismissed when it returns; once the job's stop has been requested, a front end may
// return at once instead, so that a stopping job never waits for its window. The
// counters are read by the UI thread at any time.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace vistorb {

enum class FieldRole {
  InputName,
  InputPath,
  InputSize,
  InputWidth,
  InputHeight,
  OutputPath,
  OutputWidth,
  OutputHeight,
};
// The number of roles; the first INPUT_FIELD_COUNT describe the input, the rest the output.
inline constexpr std::size_t FIELD_ROLE_COUNT =
    static_cast<std::size_t>(FieldRole::OutputHeight) + 1;
inline constexpr std::size_t INPUT_FIELD_COUNT = static_cast<std::size_t>(FieldRole::OutputPath);

class WindowServices {
 public:
  virtual ~WindowServices() = default;

  // text is UTF-8; a path is passed as its bytes.
  virtual void SetFieldText(FieldRole role, const std::string& text) = 0;
  virtual void EnableOpenButton(bool enabled) = 0;
  // Modal, one OK button, the application's name as caption; blocks until dismissed.
  virtual void ShowMessageBox(const std::string& text) = 0;

  // Shows, in this order, the output height and width ("%d") and the output path.
  virtual void ShowOutputAttributes(std::int32_t outputHeight, std::int32_t outputWidth,
                                    const std::string& outputPath) {
    SetFieldText(FieldRole::OutputHeight, std::to_string(outputHeight));
    SetFieldText(FieldRole::OutputWidth, std::to_string(outputWidth));
    SetFieldText(FieldRole::OutputPath, outputPath);
  }

  // Written by the worker, read by the UI's progress timer; relaxed accesses only.
  std::atomic<std::int32_t> expectedFrameCount{1};
  std::atomic<std::int32_t> framesProcessed{0};
};

}  // namespace vistorb
