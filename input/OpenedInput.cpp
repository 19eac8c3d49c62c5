// SPDX-License-Identifier: GPL-3.0-or-later
#include "input/OpenedInput.h"

#include <utility>

namespace vistorb {

InputHandover::InputHandover(std::unique_ptr<OpenedInput> input) : slot_(std::make_shared<Slot>()) {
  slot_->input = std::move(input);
}

std::unique_ptr<OpenedInput> InputHandover::Take() const {
  if (!slot_) return nullptr;
  const std::lock_guard lock(slot_->mutex);
  return std::move(slot_->input);
}

}  // namespace vistorb
