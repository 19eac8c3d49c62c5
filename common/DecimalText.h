// SPDX-License-Identifier: GPL-3.0-or-later
// A number as text with a fixed count of decimals and always a decimal point: the
// window runs under the user's LC_NUMERIC (QApplication sets it), where printf's %f
// would write a comma into texts that are ours, in English, and that tests compare.
#pragma once

#include <charconv>
#include <string>

namespace vistorb {

inline std::string DecimalText(double value, int decimals) {
  char text[64];
  const auto [end, error] =
      std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
  return error == std::errc() ? std::string(text, end) : std::string("?");
}

}  // namespace vistorb
