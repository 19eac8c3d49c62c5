// SPDX-License-Identifier: GPL-3.0-or-later
// Window services that record every call, for tests of the core without a window.
// Message boxes return at once (as if dismissed); everything is kept in call order.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "services/WindowServices.h"

namespace vistorb::testing {

class RecordingWindowServices : public WindowServices {
 public:
  struct Call {
    enum class Kind { SetFieldText, EnableOpenButton, ShowMessageBox } kind;
    FieldRole role = FieldRole::InputName;  // SetFieldText only
    std::string text;                       // SetFieldText, ShowMessageBox
    bool enabled = false;                   // EnableOpenButton only
  };

  void SetFieldText(FieldRole role, const std::string& text) override {
    std::lock_guard lock(mutex_);
    calls_.push_back({Call::Kind::SetFieldText, role, text, false});
    fields_[static_cast<int>(role)] = text;
  }
  void EnableOpenButton(bool enabled) override {
    std::lock_guard lock(mutex_);
    calls_.push_back({Call::Kind::EnableOpenButton, FieldRole::InputName, {}, enabled});
    openEnabled_ = enabled;
  }
  void ShowMessageBox(const std::string& text) override {
    std::function<void(const std::string&)> hook;
    {
      std::lock_guard lock(mutex_);
      calls_.push_back({Call::Kind::ShowMessageBox, FieldRole::InputName, text, false});
      messages_.push_back(text);
      hook = onMessageBox_;
    }
    if (hook) hook(text);
  }

  // Runs on the caller's thread while it "waits in" a message box.
  void OnMessageBox(std::function<void(const std::string&)> hook) {
    std::lock_guard lock(mutex_);
    onMessageBox_ = std::move(hook);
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

 private:
  mutable std::mutex mutex_;
  std::vector<Call> calls_;
  std::vector<std::string> messages_;
  std::string fields_[FIELD_ROLE_COUNT];
  bool openEnabled_ = false;
  std::function<void(const std::string&)> onMessageBox_;
};

}  // namespace vistorb::testing
