// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Language.h"

#include <cstdlib>
#include <string_view>

namespace vistorb {

Language LanguageFromLocale(const std::array<std::string, 4>& localeValues) {
  for (const std::string& value : localeValues) {
    if (value.empty()) continue;
    const std::string_view text(value);
    if (text.starts_with("fr")) return Language::French;
    if (text.starts_with("de")) return Language::German;
    if (text.starts_with("es")) return Language::Spanish;
    return Language::English;
  }
  return Language::English;
}

Language LanguageFromEnvironment() {
  std::array<std::string, 4> values;
  const std::array<const char*, 4> names = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (const char* value = std::getenv(names[i])) values[i] = value;
  }
  return LanguageFromLocale(values);
}

const char* LanguageCode(Language language) {
  switch (language) {
    case Language::French:
      return "fr";
    case Language::German:
      return "de";
    case Language::Spanish:
      return "es";
    case Language::English:
      break;
  }
  return "en";
}

TranscodeOptions TranscodeOptionsFor(Language language) {
  TranscodeOptions options;
  options.input.reportIllegalInputPath = language == Language::German;
  return options;
}

}  // namespace vistorb
