// SPDX-License-Identifier: GPL-3.0-or-later
// Conversion events recorded for tests of the core without a window. Each event is
// recorded as the window shows it (the input size into two fields, the output
// height, width and path into three, a box for what must be acknowledged and for the
// outcome text, the Open button back at the end of the transcode), so that a test
// reads the order a window would show; the events themselves are kept too.
// Acknowledging returns at once (as if dismissed).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "services/ConversionEvents.h"

namespace vistorb::testing {

// The window's fields that the events fill.
enum class FieldRole { InputWidth, InputHeight, OutputPath, OutputWidth, OutputHeight };
inline constexpr std::size_t FIELD_ROLE_COUNT = 5;

class RecordingEvents : public ConversionEvents {
 public:
  struct Call {
    enum class Kind { SetFieldText, EnableOpenButton, ShowMessageBox } kind;
    FieldRole role = FieldRole::InputWidth;  // SetFieldText only
    std::string text;                        // SetFieldText, ShowMessageBox
    bool enabled = false;                    // EnableOpenButton only
  };

  void InputAttributesKnown(const InputAttributes& input) override {
    SetField(FieldRole::InputWidth, std::to_string(input.width));
    SetField(FieldRole::InputHeight, std::to_string(input.height));
  }
  void OutputAttributesKnown(const OutputAttributes& output) override {
    SetField(FieldRole::OutputHeight, std::to_string(output.height));
    SetField(FieldRole::OutputWidth, std::to_string(output.width));
    SetField(FieldRole::OutputPath, output.path);
  }
  void ProgressChanged(const ProgressCounts& counts) override {
    expectedFrameCount.store(counts.expectedFrameCount, std::memory_order_relaxed);
    framesProcessed.store(counts.framesProcessed, std::memory_order_relaxed);
  }
  void Note(NoteLevel level, const std::string& line) override {
    std::lock_guard lock(mutex_);
    (level == NoteLevel::Note ? notes_ : details_).push_back(line);
  }
  void Acknowledge(const std::string& text) override { ShowBox(text); }
  void TranscodeEnded() override {
    std::function<void()> hook;
    {
      std::lock_guard lock(mutex_);
      calls_.push_back({Call::Kind::EnableOpenButton, FieldRole::InputWidth, {}, true});
      openEnabled_ = true;
      hook = onTranscodeEnded_;
    }
    if (hook) hook();
  }
  void Ended(const ConversionOutcome& outcome) override {
    {
      std::lock_guard lock(mutex_);
      outcomes_.push_back(outcome);
    }
    if (const std::string text = OutcomeText(outcome); !text.empty()) ShowBox(text);
  }

  // Runs on the caller's thread while it "waits in" a message box.
  void OnMessageBox(std::function<void(const std::string&)> hook) {
    std::lock_guard lock(mutex_);
    onMessageBox_ = std::move(hook);
  }
  // Runs on the caller's thread when the transcode has ended.
  void OnTranscodeEnded(std::function<void()> hook) {
    std::lock_guard lock(mutex_);
    onTranscodeEnded_ = std::move(hook);
  }
  // Runs on the caller's thread when a field is set.
  void OnField(std::function<void(FieldRole)> hook) {
    std::lock_guard lock(mutex_);
    onField_ = std::move(hook);
  }

  std::vector<Call> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  std::vector<std::string> messages() const {
    std::lock_guard lock(mutex_);
    return messages_;
  }
  std::string field(FieldRole role) const {
    std::lock_guard lock(mutex_);
    return fields_[static_cast<int>(role)];
  }
  bool openEnabled() const {
    std::lock_guard lock(mutex_);
    return openEnabled_;
  }
  std::vector<std::string> notes() const {
    std::lock_guard lock(mutex_);
    return notes_;
  }
  std::vector<std::string> details() const {
    std::lock_guard lock(mutex_);
    return details_;
  }
  std::vector<ConversionOutcome> outcomes() const {
    std::lock_guard lock(mutex_);
    return outcomes_;
  }

  std::atomic<std::int32_t> expectedFrameCount{1};
  std::atomic<std::int32_t> framesProcessed{0};

 private:
  void SetField(FieldRole role, const std::string& text) {
    std::function<void(FieldRole)> hook;
    {
      std::lock_guard lock(mutex_);
      calls_.push_back({Call::Kind::SetFieldText, role, text, false});
      fields_[static_cast<int>(role)] = text;
      hook = onField_;
    }
    if (hook) hook(role);
  }
  void ShowBox(const std::string& text) {
    std::function<void(const std::string&)> hook;
    {
      std::lock_guard lock(mutex_);
      calls_.push_back({Call::Kind::ShowMessageBox, FieldRole::InputWidth, text, false});
      messages_.push_back(text);
      hook = onMessageBox_;
    }
    if (hook) hook(text);
  }

  mutable std::mutex mutex_;
  std::vector<Call> calls_;
  std::vector<std::string> messages_;
  std::vector<std::string> notes_;
  std::vector<std::string> details_;
  std::vector<ConversionOutcome> outcomes_;
  std::string fields_[FIELD_ROLE_COUNT];
  bool openEnabled_ = false;
  std::function<void(const std::string&)> onMessageBox_;
  std::function<void(FieldRole)> onField_;
  std::function<void()> onTranscodeEnded_;
};

}  // namespace vistorb::testing
