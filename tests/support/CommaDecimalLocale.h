// SPDX-License-Identifier: GPL-3.0-or-later
// A locale whose decimal separator is a comma, as a French, German or Spanish desktop
// session sets one: the machine's own, or built with localedef (package locales) in a
// folder that LOCPATH then points at for the rest of the process.
#pragma once

#include <locale.h>
#include <stdlib.h>  // setenv

#include <filesystem>
#include <string>

namespace vistorb::testing {

inline constexpr const char* kCommaDecimalLocale = "de_DE.UTF-8";

// True when kCommaDecimalLocale can be used; folder holds it when it had to be built.
inline bool MakeCommaDecimalLocaleAvailable(const std::filesystem::path& folder) {
  const auto available = [] {
    const locale_t handle = newlocale(LC_ALL_MASK, kCommaDecimalLocale, locale_t{});
    if (handle == locale_t{}) return false;
    freelocale(handle);
    return true;
  };
  if (available()) return true;
  std::filesystem::create_directories(folder);
  const std::string build = "localedef -i de_DE -f UTF-8 '" +
                            (folder / kCommaDecimalLocale).string() + "' >/dev/null 2>&1";
  if (std::system(build.c_str()) != 0) return false;
  setenv("LOCPATH", folder.c_str(), 1);
  return available();
}

}  // namespace vistorb::testing
