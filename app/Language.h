// SPDX-License-Identifier: GPL-3.0-or-later
// The four language variants of the window and how the locale picks one. The
// variant decides the translation that is loaded, the application name shown as
// message-box caption, and whether the pipeline reports an input it cannot open.
#pragma once

#include <array>
#include <string>

#include "conversion/ConvertVideo.h"

namespace vistorb {

enum class Language { English, French, German, Spanish };

// The values of LANGUAGE, LC_ALL, LC_MESSAGES and LANG, in that order; the first
// non-empty one decides: "fr", "de" and "es" prefixes pick their variant, anything
// else is English.
Language LanguageFromLocale(const std::array<std::string, 4>& localeValues);
Language LanguageFromEnvironment();

// "en", "fr", "de" or "es": the suffix of the translation files.
const char* LanguageCode(Language language);

TranscodeOptions TranscodeOptionsFor(Language language);

}  // namespace vistorb
