// SPDX-License-Identifier: GPL-3.0-or-later
// vistorb-convert's command line: what it asks, how it is read (getopt_long:
// "--opt=value", unambiguous abbreviations of long options, bundled short options,
// "--" ending the options) and its --help, all from the option table
// (cli/CommandLineOptions.h). No input or output.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/TranscodeOptions.h"
#include "settings/ConversionSettings.h"

namespace vistorb::cli {

// The command line's defaults over the window's: the encoder on every core
// (--threads 0), with the decoder threads that go with it.
TranscodeOptions CommandLineTranscodeOptions();

// What the command line asks: the core's settings and transcode options, filled
// directly, and what only the command line has (where the outputs go, how many
// jobs, what is shown).
struct ConvertCommand {
  bool help = false;
  bool version = false;
  // projectionMode and compressWidth; each input's outputPath comes from the plan.
  ConversionSettings settings;
  TranscodeOptions transcode = CommandLineTranscodeOptions();
  std::string lensText;      // --lens as the user wrote it, for messages
  std::string startText;     // --start as the user wrote it, for messages
  std::string outputFile;    // -o; empty when not given
  std::string outputFolder;  // -d; empty when not given
  bool overwrite = false;    // -y: an output that exists is replaced
  int jobs = 0;              // conversions at once; 0: not given, the plan's default
  bool quiet = false;
  bool verbose = false;     // the library's own log too
  std::string previewFile;  // --preview: a PNG instead of a conversion
  // Given options that only a flat view takes (--fov, --size, --view-path), for the
  // messages: the last one given, and whether --fov was.
  std::string flatViewOption;
  bool fovGiven = false;
  std::vector<std::string> inputs;
};

struct ParsedCommandLine {
  std::optional<ConvertCommand> command;  // empty on a usage error
  std::string error;                      // what is wrong, for the user
};

// The arguments after the program name. Not reentrant: getopt_long keeps its
// state in globals.
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// The full help text (--help).
std::string_view UsageText();
// The first line of the help, shown after a usage error.
std::string_view UsageSynopsis();

}  // namespace vistorb::cli
