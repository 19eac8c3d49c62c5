// SPDX-License-Identifier: GPL-3.0-or-later
// The options of vistorb-convert, one entry each: its names, the value it takes, its
// lines of --help, what the shell completes after it and what it does to the command.
// The parser (getopt_long's table), --help (and so the man page) and the bash
// completion are made from this table: an option is added by adding its entry, at
// the place where --help is to list it.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "cli/CommandLine.h"

namespace vistorb::cli {

// What an option takes, and so what the completion offers after it.
enum class OptionValue {
  None,    // a switch: no value
  Typed,   // a value the user types (a number, a time, a name): the entry's words, if any
  File,    // a file name
  Folder,  // a folder name
};

// An option's value as the parser hands it on: the text, and the option's name as
// the user wrote it ("-o" or "--output"), for messages.
struct GivenValue {
  std::string_view text;
  std::string name;
};

// Applies one option to the command; what is wrong with its value, else empty.
using ApplyOption = std::string (*)(ConvertCommand& command, const GivenValue& value);

// One line of --help: the value's name beside the option, and the text, its lines
// separated by '\n' as --help breaks them (each at most 56 columns, so that --help
// fits in 79).
struct OptionHelp {
  std::string_view argument;  // empty for a switch
  std::string_view text;
};

struct OptionEntry {
  const char* name;  // the long option, without "--"
  char letter = 0;   // the short option, if any
  OptionValue value = OptionValue::None;
  // The values the completion offers; with listsWords, also listed after the help's text.
  std::span<const std::string_view> words = {};
  bool listsWords = false;
  OptionHelp help;
  OptionHelp otherForm = {};  // a second form of the value, listed on its own (--lens fit)
  // Answered without inputs (--help, --version); first among the possibilities of an
  // ambiguous abbreviation.
  bool standsAlone = false;
  ApplyOption apply = nullptr;
};

// Every option, in the order --help lists them.
std::span<const OptionEntry> OptionTable();

}  // namespace vistorb::cli
