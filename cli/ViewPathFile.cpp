// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/ViewPathFile.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "cli/CommandLineValues.h"

namespace vistorb::cli {
namespace {

// More than any path needs; a larger file is no list of keys.
constexpr off_t kLargestFile = 1 << 20;

constexpr std::string_view kSpaces = " \t\r\f\v";

std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  for (std::size_t begin = line.find_first_not_of(kSpaces); begin != std::string_view::npos;) {
    const std::size_t end = line.find_first_of(kSpaces, begin);
    fields.push_back(line.substr(begin, end - begin));
    begin = line.find_first_not_of(kSpaces, end);
  }
  return fields;
}

// One key from the fields of its line; what is wrong, else empty.
std::string ReadKey(const std::vector<std::string_view>& fields, ViewKey& key) {
  const auto refused = [](std::string_view what, std::string_view value) {
    return std::string(what) + ", not '" + std::string(value) + "'";
  };
  if (fields.size() != 5) {
    return "expected TIME YAW PITCH ROLL FOV, five fields, not " + std::to_string(fields.size());
  }
  const std::optional<double> seconds = ParseTime(fields[0]);
  if (!seconds) return refused("TIME needs seconds or [HH:]MM:SS[.frac]", fields[0]);
  key.seconds = *seconds;
  std::string_view yaw = fields[1];
  key.turn = ViewKey::YawTurn::Shorter;
  if (yaw.starts_with('>') || yaw.starts_with('<')) {
    key.turn = yaw.front() == '>' ? ViewKey::YawTurn::Right : ViewKey::YawTurn::Left;
    yaw.remove_prefix(1);
  }
  const std::optional<double> yawDegrees = ParseDegrees(yaw);
  if (!yawDegrees) {
    return refused("YAW needs degrees, >DEGREES (turning right) or <DEGREES (left)", fields[1]);
  }
  const std::optional<double> pitch = ParseDegrees(fields[2]);
  if (!pitch) return refused("PITCH needs degrees", fields[2]);
  const std::optional<double> roll = ParseDegrees(fields[3]);
  if (!roll) return refused("ROLL needs degrees", fields[3]);
  const std::optional<double> fov = ParseNumber<double>(fields[4]);
  if (!fov || !(*fov >= kLeastFovDegrees && *fov <= kWidestFovDegrees)) {
    return refused("FOV needs degrees from 1 to 150", fields[4]);
  }
  key.look = {*yawDegrees, *pitch, *roll, *fov};
  return {};
}

std::string TimeText(double seconds) {
  std::ostringstream text;
  text.imbue(std::locale::classic());
  text << seconds;
  return text.str();
}

}  // namespace

ReadViewPath ParseViewPath(std::string_view text, std::string_view fileName) {
  const std::string file(fileName);
  std::vector<ViewKey> keys;
  int lineNumber = 0;
  for (std::size_t begin = 0; begin <= text.size();) {
    const std::size_t end = std::min(text.find('\n', begin), text.size());
    std::string_view line = text.substr(begin, end - begin);
    begin = end + 1;
    ++lineNumber;
    line = line.substr(0, line.find('#'));
    const std::vector<std::string_view> fields = Fields(line);
    if (fields.empty()) continue;
    const std::string where = file + ": line " + std::to_string(lineNumber) + ": ";
    ViewKey key;
    if (std::string error = ReadKey(fields, key); !error.empty())
      return {std::nullopt, where + error};
    if (!keys.empty() && !(key.seconds > keys.back().seconds)) {
      return {std::nullopt, where + "TIME " + std::string(fields[0]) +
                                " is not after the key before it (" +
                                TimeText(keys.back().seconds) + " s)"};
    }
    keys.push_back(key);
  }
  if (keys.empty()) return {std::nullopt, file + ": no keys (TIME YAW PITCH ROLL FOV, one a line)"};
  return {ViewPath(std::move(keys)), {}};
}

ReadViewPath ReadViewPathFile(const std::string& fileName) {
  struct stat status {};
  if (stat(fileName.c_str(), &status) != 0) {
    return {std::nullopt, fileName + ": " + std::strerror(errno)};
  }
  if (!S_ISREG(status.st_mode)) return {std::nullopt, fileName + ": not a regular file"};
  if (status.st_size > kLargestFile) return {std::nullopt, fileName + ": too large for keys"};
  std::ifstream in(fileName, std::ios::binary);
  if (!in.is_open()) return {std::nullopt, fileName + ": " + std::strerror(errno)};
  std::ostringstream contents;
  contents << in.rdbuf();
  if (!in && !in.eof()) return {std::nullopt, fileName + ": cannot be read"};
  return ParseViewPath(contents.str(), fileName);
}

}  // namespace vistorb::cli
