// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/ConsoleWindowServices.h"

namespace vistorb::cli {
namespace {

constexpr std::string_view kCompletedText = "completed!";

// Message texts may end in a line break of their own.
std::string WithoutTrailingBreaks(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

}  // namespace

void ConsoleWindowServices::SetFieldText(FieldRole role, const std::string& text) {
  switch (role) {
    case FieldRole::InputWidth:
      inputWidth_ = text;
      ShowInputSizeWhenKnown();
      break;
    case FieldRole::InputHeight:
      inputHeight_ = text;
      ShowInputSizeWhenKnown();
      break;
    case FieldRole::OutputWidth:
      outputWidth_ = text;
      break;
    case FieldRole::OutputHeight:
      outputHeight_ = text;
      break;
    case FieldRole::OutputPath:
      // The last of the output attributes to be shown.
      if (Verbose()) console_.Line("Output: " + outputWidth_ + " x " + outputHeight_ + ", " + text);
      break;
    case FieldRole::InputName:
    case FieldRole::InputPath:
    case FieldRole::InputSize:
      break;
  }
}

void ConsoleWindowServices::EnableOpenButton(bool enabled) {
  if (enabled && onTranscodeEnded_) onTranscodeEnded_();
}

void ConsoleWindowServices::ShowMessageBox(const std::string& text) {
  if (verbosity_ == Verbosity::Quiet && text == kCompletedText) return;
  console_.Line(inputPath_ + ": " + WithoutTrailingBreaks(text));
}

void ConsoleWindowServices::Log(LogLevel level, const std::string& line) {
  if (level == LogLevel::Detail && !Verbose()) return;
  console_.Line(inputPath_ + ": " + line);
}

void ConsoleWindowServices::ShowInputSizeWhenKnown() {
  if (!Verbose() || inputWidth_.empty() || inputHeight_.empty()) return;
  console_.Line("Input: " + inputWidth_ + " x " + inputHeight_);
  inputWidth_.clear();
  inputHeight_.clear();
}

}  // namespace vistorb::cli
