// The options of vistorb-convert and how they are read. No input or output.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vistorb::cli {

struct ConvertCommand {
  bool help = false;
  bool version = false;
  float projectionMode = 0.0f;  // Cylinder
  bool compressWidth = false;
  std::string outputFile;       // -o; empty when not given
  std::string outputFolder;     // -d; empty when not given
  int encoderThreads = 1;       // 0: every core
  bool linearSampling = false;  // --sampling linear; nearest as in the window
  bool quiet = false;
  bool overwrite = false;  // -y: an output that exists is replaced
  std::vector<std::string> inputs;
};

struct ParsedCommandLine {
  std::optional<ConvertCommand> command;  // empty on a usage error
  std::string error;                      // what is wrong, for the user
};

// The arguments after the program name.
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// The full help text (--help).
std::string_view UsageText();
// The first line of the help, shown after a usage error.
std::string_view UsageSynopsis();

}  // namespace vistorb::cli
