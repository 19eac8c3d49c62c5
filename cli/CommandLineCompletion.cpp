// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/CommandLineCompletion.h"

#include <vector>

#include "cli/CommandLineOptions.h"

namespace vistorb::cli {
namespace {

// The words after which a case matches: "-o | --output".
std::string Pattern(const OptionEntry& entry) {
  std::string pattern;
  if (entry.letter != 0) pattern = std::string("-") + entry.letter + " | ";
  return pattern + "--" + entry.name;
}

std::string Joined(const std::vector<std::string>& parts, std::string_view separator) {
  std::string text;
  for (const std::string& part : parts) {
    if (!text.empty()) text += separator;
    text += part;
  }
  return text;
}

// Every long option, then every letter, in the table's order.
std::string OptionWords() {
  std::vector<std::string> words;
  for (const OptionEntry& entry : OptionTable()) words.push_back(std::string("--") + entry.name);
  for (const OptionEntry& entry : OptionTable()) {
    if (entry.letter != 0) words.push_back(std::string("-") + entry.letter);
  }
  return Joined(words, " ");
}

std::string Case(const std::vector<std::string>& patterns, std::string_view body) {
  if (patterns.empty()) return {};
  return "    " + Joined(patterns, " | ") + ")\n" + std::string(body) + "      return\n      ;;\n";
}

// One case for each option with words to offer, one for all that take a file, a
// folder, or a value the user types.
std::string ValueCases() {
  std::string cases;
  std::vector<std::string> files, folders, typed;
  for (const OptionEntry& entry : OptionTable()) {
    if (entry.value == OptionValue::File) files.push_back(Pattern(entry));
    if (entry.value == OptionValue::Folder) folders.push_back(Pattern(entry));
    if (entry.value == OptionValue::Typed && entry.words.empty()) typed.push_back(Pattern(entry));
    if (entry.value == OptionValue::Typed && !entry.words.empty()) {
      const std::vector<std::string> words(entry.words.begin(), entry.words.end());
      cases += Case({Pattern(entry)}, "      mapfile -t COMPREPLY < <(compgen -W '" +
                                          Joined(words, " ") + "' -- \"$cur\")\n");
    }
  }
  cases += Case(folders,
                "      compopt -o filenames 2>/dev/null\n"
                "      mapfile -t COMPREPLY < <(compgen -d -- \"$cur\")\n");
  cases += Case(files,
                "      compopt -o filenames 2>/dev/null\n"
                "      mapfile -t COMPREPLY < <(compgen -f -- \"$cur\")\n");
  cases += Case(typed, "      COMPREPLY=()\n");
  return cases;
}

bool Replace(std::string& text, std::string_view placeholder, const std::string& by) {
  const std::size_t at = text.find(placeholder);
  if (at == std::string::npos) return false;
  text.replace(at, placeholder.size(), by);
  return true;
}

}  // namespace

std::optional<std::string> CompletionScript(std::string_view scriptTemplate) {
  std::string script(scriptTemplate);
  std::string cases = ValueCases();
  if (!cases.empty()) cases.pop_back();  // the template's line ends the last case
  if (!Replace(script, "@OPTIONS@", OptionWords()) || !Replace(script, "@VALUES@", cases)) {
    return std::nullopt;
  }
  return script;
}

}  // namespace vistorb::cli
