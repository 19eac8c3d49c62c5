// SPDX-License-Identifier: GPL-3.0-or-later
// Writes vistorb-convert's bash completion from its template and the option table;
// run by the build.
//   vistorb-convert-completion TEMPLATE OUTPUT
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "cli/CommandLineCompletion.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: vistorb-convert-completion TEMPLATE OUTPUT\n");
    return 2;
  }
  std::ifstream input(argv[1], std::ios::binary);
  const std::string scriptTemplate{std::istreambuf_iterator<char>(input),
                                   std::istreambuf_iterator<char>()};
  if (!input) {
    std::fprintf(stderr, "vistorb-convert-completion: cannot read %s\n", argv[1]);
    return 1;
  }
  const std::optional<std::string> script = vistorb::cli::CompletionScript(scriptTemplate);
  if (!script) {
    std::fprintf(stderr, "vistorb-convert-completion: %s lacks @OPTIONS@ or @VALUES@\n", argv[1]);
    return 1;
  }
  std::ofstream output(argv[2], std::ios::binary | std::ios::trunc);
  output << *script;
  output.close();
  if (!output) {
    std::fprintf(stderr, "vistorb-convert-completion: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
