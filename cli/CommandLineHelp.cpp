// SPDX-License-Identifier: GPL-3.0-or-later
// --help: what the program does, then every option of the table with its lines, then
// what it reports. help2man makes the manual page from this text.
#include <string>

#include "cli/CommandLine.h"
#include "cli/CommandLineOptions.h"

namespace vistorb::cli {
namespace {

constexpr std::string_view kSynopsis = "Usage: vistorb-convert [OPTION]... INPUT...\n";

constexpr std::string_view kDescription =
    "Unwraps 360-degree camera videos into spherical MP4 files: H.264 (or HEVC)\n"
    "video, the other streams copied or converted for MP4, and the spherical-video\n"
    "metadata that 360-degree players read.\n"
    "A photo (a still JPEG or PNG, told by its content) becomes a photo sphere: a\n"
    "JPEG or PNG as its output's name says (by default the input's format), with the\n"
    "camera's EXIF, XMP and colour profile and the Photo Sphere XMP (GPano).\n"
    "An INPUT that is a folder stands for the videos and photos directly inside it;\n"
    "anything else in it is skipped with a note. Only a camera's video or photo is\n"
    "converted: text, sound alone, subtitles and playlists are not.\n";

constexpr std::string_view kReports =
    "Progress and messages go to standard error, each message as FILE: what. Exit\n"
    "status: 0 when every input was converted, 1 when any failed, its output was\n"
    "refused, or its video lacks pictures of the input (one that ends early or was\n"
    "damaged; the video is kept), 2 for a usage error, 128 + the signal's number\n"
    "when stopped by SIGINT (130), SIGTERM, SIGHUP or SIGQUIT. A second signal ends\n"
    "the program at once.\n";

// An option's text starts in this column, and no line goes past the width.
constexpr std::size_t kTextColumn = 23;
constexpr std::size_t kWidth = 79;

// The option and its value, and its text beside it: on the same line when two
// spaces fit between them, else on the next.
void AddOption(std::string& help, const std::string& label, std::string_view text) {
  const std::string indent(kTextColumn, ' ');
  std::string line = "  " + label;
  if (line.size() + 2 > kTextColumn) {
    help += line + '\n';
    line = indent;
  }
  line.resize(kTextColumn, ' ');
  for (std::size_t begin = 0;;) {
    const std::size_t end = text.find('\n', begin);
    help += line;
    help += text.substr(begin, end - begin);
    help += '\n';
    if (end == std::string_view::npos) break;
    line = indent;
    begin = end + 1;
  }
}

// The entry's words after its text, comma-separated and wrapped under the text.
std::string WithWords(const OptionEntry& entry) {
  std::string text(entry.help.text);
  // The text's last line starts in the text's column (npos + 1 is 0).
  std::size_t column = kTextColumn + text.size() - (text.rfind('\n') + 1);
  for (std::size_t index = 0; index < entry.words.size(); ++index) {
    std::string word(entry.words[index]);
    if (index + 1 < entry.words.size()) word += ',';
    if (column + 1 + word.size() > kWidth) {
      text += '\n';
      column = kTextColumn;
    } else {
      text += ' ';
      ++column;
    }
    text += word;
    column += word.size();
  }
  return text;
}

// "-o, --output FILE"; appended piece by piece, which GCC 12 at -O3 does not take
// for an overlapping copy as it does "literal" + std::string.
std::string Label(const OptionEntry& entry, std::string_view argument, bool withLetter) {
  std::string label;
  if (withLetter && entry.letter != 0) label.append("-").append(1, entry.letter).append(", ");
  label.append("--").append(entry.name);
  if (!argument.empty()) label.append(" ").append(argument);
  return label;
}

std::string OptionLines(const OptionEntry& entry) {
  std::string lines;
  const std::string label = Label(entry, entry.help.argument, true);
  AddOption(lines, label, entry.listsWords ? WithWords(entry) : std::string(entry.help.text));
  if (!entry.otherForm.text.empty()) {
    AddOption(lines, Label(entry, entry.otherForm.argument, false), entry.otherForm.text);
  }
  return lines;
}

}  // namespace

std::string_view UsageText() {
  static const std::string usage = [] {
    std::string text = std::string(kSynopsis) + std::string(kDescription) + "\n";
    for (const OptionEntry& entry : OptionTable()) text += OptionLines(entry);
    return text + "\n" + std::string(kReports);
  }();
  return usage;
}

std::string_view UsageSynopsis() { return kSynopsis; }

}  // namespace vistorb::cli
