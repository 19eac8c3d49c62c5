// SPDX-License-Identifier: GPL-3.0-or-later
// The bash completion of vistorb-convert, made from the option table at build time.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vistorb::cli {

// The script: the template with its "@OPTIONS@" replaced by every option's names and
// its "@VALUES@" line by the cases of the values that follow an option. Empty when
// the template lacks either.
std::optional<std::string> CompletionScript(std::string_view scriptTemplate);

}  // namespace vistorb::cli
