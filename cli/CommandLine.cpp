// SPDX-License-Identifier: GPL-3.0-or-later
// Reading the arguments with getopt_long, whose table and short options are made
// from the option table; the messages name an option as the user wrote it.
#include "cli/CommandLine.h"

#include <getopt.h>

#include <algorithm>
#include <vector>

#include "cli/CommandLineOptions.h"

namespace vistorb::cli {
namespace {

// getopt_long's value of an option: its letter, or 256 and up by its place in the table.
constexpr int kFirstLongOnlyValue = 256;

int GetoptValue(std::size_t index) {
  const char letter = OptionTable()[index].letter;
  return letter != 0 ? letter : kFirstLongOnlyValue + static_cast<int>(index);
}

// getopt_long's table, ending in a null entry.
const std::vector<option>& GetoptTable() {
  static const std::vector<option> table = [] {
    std::vector<option> entries;
    for (std::size_t index = 0; index < OptionTable().size(); ++index) {
      const OptionEntry& entry = OptionTable()[index];
      entries.push_back({entry.name,
                         entry.value == OptionValue::None ? no_argument : required_argument,
                         nullptr, GetoptValue(index)});
    }
    entries.push_back({nullptr, 0, nullptr, 0});
    return entries;
  }();
  return table;
}

// The short options; the leading ':' makes a missing value its own case.
const std::string& ShortOptions() {
  static const std::string letters = [] {
    std::string text = ":";
    for (const OptionEntry& entry : OptionTable()) {
      if (entry.letter == 0) continue;
      text += entry.letter;
      if (entry.value != OptionValue::None) text += ':';
    }
    return text;
  }();
  return letters;
}

const OptionEntry* OptionOfValue(int value) {
  for (std::size_t index = 0; index < OptionTable().size(); ++index) {
    if (GetoptValue(index) == value) return &OptionTable()[index];
  }
  return nullptr;
}

// "--output" or "-o", as the user wrote it.
std::string OptionName(int value, std::string_view written) {
  const OptionEntry* entry = OptionOfValue(value);
  if (written.starts_with("--") && entry != nullptr) return std::string("--") + entry->name;
  if (value < kFirstLongOnlyValue) return std::string("-") + static_cast<char>(value);
  return entry != nullptr ? std::string("--") + entry->name : std::string(written);
}

// A long option getopt_long did not take: unknown, or an abbreviation of several. The
// possibilities come in the order the user most likely meant them: --help and
// --version, then the options common enough to have a letter, then the rest.
std::string UnknownLongOption(std::string_view written) {
  const std::string_view name = written.substr(2, written.find('=') - 2);
  std::vector<const OptionEntry*> candidates;
  for (const OptionEntry& entry : OptionTable()) {
    if (std::string_view(entry.name).starts_with(name)) candidates.push_back(&entry);
  }
  if (candidates.size() < 2) return "unknown option '" + std::string(written) + "'";
  const auto rank = [](const OptionEntry* entry) {
    return entry->standsAlone ? 0 : entry->letter != 0 ? 1 : 2;
  };
  std::stable_sort(candidates.begin(), candidates.end(),
                   [&](const OptionEntry* a, const OptionEntry* b) { return rank(a) < rank(b); });
  std::string text = "option '" + std::string(written) + "' is ambiguous; possibilities:";
  for (const OptionEntry* entry : candidates) text += std::string(" --") + entry->name;
  return text;
}

class Parser {
 public:
  explicit Parser(const std::vector<std::string>& arguments) {
    storage_.push_back("vistorb-convert");
    storage_.insert(storage_.end(), arguments.begin(), arguments.end());
    for (std::string& argument : storage_) argv_.push_back(argument.data());
    argv_.push_back(nullptr);
  }

  ParsedCommandLine Parse() {
    const int argc = static_cast<int>(storage_.size());
    opterr = 0;  // our own texts
    optind = 0;  // a fresh start of glibc's scan, also on a second parse
    int value = 0;
    while (error_.empty() && (value = getopt_long(argc, argv_.data(), ShortOptions().c_str(),
                                                  GetoptTable().data(), nullptr)) != -1) {
      HandleOption(value);
    }
    if (error_.empty()) {
      // getopt_long has moved the inputs behind the options in argv_.
      command_.inputs.assign(argv_.begin() + optind, argv_.end() - 1);
      CheckInputs();
    }
    if (!error_.empty()) return {std::nullopt, error_};
    return {command_, {}};
  }

 private:
  // The argument getopt_long looked at last (a whole argument, for long options).
  std::string_view LastArgument() const {
    const int index = optind - 1;
    if (index < 1 || index >= static_cast<int>(argv_.size()) - 1) return {};
    return argv_[static_cast<std::size_t>(index)];
  }

  void HandleOption(int value) {
    if (value == ':') {
      error_ = OptionName(optopt, LastArgument()) + " needs a value";
      return;
    }
    const OptionEntry* entry = OptionOfValue(value);
    if (entry == nullptr) {
      UsageMistake();
      return;
    }
    const GivenValue given{optarg == nullptr ? std::string_view() : std::string_view(optarg),
                           OptionName(value, LastArgument())};
    error_ = entry->apply(command_, given);
    standingAlone_ = standingAlone_ || entry->standsAlone;
  }

  void UsageMistake() {
    if (optopt == 0) {
      error_ = UnknownLongOption(LastArgument());
    } else if (OptionOfValue(optopt) != nullptr && LastArgument().starts_with("--")) {
      error_ = OptionName(optopt, LastArgument()) + " takes no value";
    } else {
      error_ = std::string("unknown option '-") + static_cast<char>(optopt) + "'";
    }
  }

  void CheckInputs() {
    if (standingAlone_) return;
    for (const std::string& input : command_.inputs) {
      if (input == "-") {
        error_ = "reading standard input ('-') is not supported; name the input file";
        return;
      }
    }
    if (command_.inputs.empty()) {
      error_ = "no input file";
    } else if (!command_.outputFile.empty() && !command_.outputFolder.empty()) {
      error_ = "-o and -d cannot be used together";
    } else if (command_.transcode.encoder.constantQuality >= 0.0 &&
               command_.transcode.encoder.bitRate > 0) {
      // One of them would be dropped without a word.
      error_ = "--crf and --bitrate cannot be used together";
    } else if (!command_.previewFile.empty() && command_.inputs.size() > 1) {
      error_ = "--preview takes one input";
    } else if (!command_.previewFile.empty() &&
               (!command_.outputFile.empty() || !command_.outputFolder.empty())) {
      error_ = "--preview writes no video: -o and -d do not go with it";
    } else if (command_.inputs.size() > 1 && command_.outputFolder.empty()) {
      error_ = "several inputs need -d DIR for their outputs";
    } else {
      CheckView();
    }
  }

  void CheckView() {
    const UnwarpChoice& unwarp = command_.transcode.unwarp;
    if (unwarp.view.kind != ViewChoice::Kind::Flat) {
      if (!command_.flatViewOption.empty()) error_ = command_.flatViewOption + " needs --view flat";
      return;
    }
    if (command_.fovGiven && !unwarp.view.path.empty()) {
      error_ = "--view-path gives each key's field of view: --fov does not go with it";
    } else if (unwarp.maxWidth > 0 || command_.settings.compressWidth) {
      error_ = std::string(unwarp.maxWidth > 0 ? "--max-width" : "--compress-width") +
               " sizes the sphere's canvas: a flat view's picture is --size";
    }
  }

  std::vector<std::string> storage_;
  std::vector<char*> argv_;
  ConvertCommand command_;
  bool standingAlone_ = false;  // --help or --version: no inputs needed
  std::string error_;
};

}  // namespace

TranscodeOptions CommandLineTranscodeOptions() {
  TranscodeOptions options;
  options.encoder.threads = 0;
  return options;
}

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  return Parser(arguments).Parse();
}

}  // namespace vistorb::cli
