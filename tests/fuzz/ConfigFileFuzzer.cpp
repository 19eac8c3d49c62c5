// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target: the configuration reader on any file content (and a few file
// types in the place of the file), checked against a model of the reading rules
// written independently of the reader, and the settle-after-one-save property of
// the writer.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "settings/ConfigFile.h"

namespace {

namespace fs = std::filesystem;

void Fail(const char* what, const std::string& content) {
  std::fprintf(stderr, "config fuzzer: %s (%zu bytes of input)\n", what, content.size());
  std::abort();
}

// What the two lines read as, by the rules: text-mode line ends, at most 2 and 19
// characters, an overlong first line failing the second, a NUL ending the text.
struct ModelLines {
  std::string line1, line2;
};

ModelLines Model(std::string bytes) {
  // Each CR looks at the byte after it only: "\r\r\n" is a CR, then a line end.
  for (std::size_t at = 0; (at = bytes.find("\r\n", at)) != std::string::npos; ++at) {
    bytes.replace(at, 2, "\n");
  }
  ModelLines lines;
  const std::size_t end1 = bytes.find('\n');
  const std::string first = bytes.substr(0, end1);
  lines.line1 = first.substr(0, 2);
  const bool secondIsRead = first.size() <= 2 && end1 != std::string::npos;
  if (secondIsRead) {
    const std::size_t start2 = end1 + 1;
    lines.line2 = bytes.substr(start2, bytes.find('\n', start2) - start2).substr(0, 19);
  }
  lines.line1 = lines.line1.c_str();
  lines.line2 = lines.line2.c_str();
  return lines;
}

// atof on the decimal notation at the start of the line, rounded to a float.
bool ModelModeMatches(const std::string& line2, float read) {
  static const std::regex kDecimal(
      R"(^[ \t\n\v\f\r]*[+-]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][+-]?[0-9]+)?)");
  std::smatch match;
  double value = 0.0;
  if (std::regex_search(line2, match, kDecimal)) value = std::strtod(match.str(0).c_str(), nullptr);
  if (!(value > 0.0)) return std::bit_cast<std::uint32_t>(read) == 0u;
  if (value > FLT_MAX) return read == FLT_MAX || read == HUGE_VALF;
  return read == static_cast<float>(value);
}

void Put(const std::string& content) {
  std::ofstream("config.ini", std::ios::binary | std::ios::trunc) << content;
}

// The first byte picks something other than a regular file in the place of it.
enum class Kind { File, Folder, Fifo, Device, LinkToFile };
Kind KindOf(const std::string& content) {
  if (content.empty()) return Kind::File;
  switch (content[0]) {
    case '\x01':
      return Kind::Folder;
    case '\x02':
      return Kind::Fifo;
    case '\x03':
      return Kind::Device;
    case '\x04':
      return Kind::LinkToFile;
    default:
      return Kind::File;
  }
}

// The working folder of the run, in memory where the system has such a folder:
// every input is a file written and read, several times.
fs::path& WorkFolder() {
  static fs::path folder;
  return folder;
}

void RemoveWorkFolder() {
  std::error_code ignored;
  fs::remove_all(WorkFolder(), ignored);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  for (const fs::path& base : {fs::path("/dev/shm"), fs::temp_directory_path()}) {
    std::string pattern = (base / "vistorb-config-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) continue;
    WorkFolder() = pattern;
    if (chdir(pattern.c_str()) != 0) std::abort();
    std::atexit(RemoveWorkFolder);
    return 0;
  }
  std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string content(reinterpret_cast<const char*>(data), size);
  std::error_code ignored;
  fs::remove_all("config.ini", ignored);
  fs::remove("real.ini", ignored);

  const Kind kind = KindOf(content);
  switch (kind) {
    case Kind::File:
      Put(content);
      break;
    case Kind::Folder:
      fs::create_directory("config.ini");
      break;
    case Kind::Fifo:
      if (mkfifo("config.ini", 0600) != 0) std::abort();
      break;
    case Kind::Device:
      fs::create_symlink("/dev/zero", "config.ini");
      break;
    case Kind::LinkToFile:
      std::ofstream("real.ini", std::ios::binary) << content;
      fs::create_symlink("real.ini", "config.ini");
      break;
  }

  const vistorb::ConfigValues read = vistorb::ReadConfigFile();
  if (std::isnan(read.projectionMode) || read.projectionMode < 0.0f) Fail("bad mode", content);
  if (kind == Kind::File || kind == Kind::LinkToFile) {
    const ModelLines lines = Model(content);
    if (read.compressWidth != (lines.line1 == "1")) Fail("line 1 misread", content);
    if (!ModelModeMatches(lines.line2, read.projectionMode)) Fail("line 2 misread", content);
  } else if (read.compressWidth || read.projectionMode != 0.0f) {
    Fail("a file that is no regular file gave values", content);
  }

  // One save and load settle the values: a second round changes nothing (a mode
  // beyond the float range is written as "inf", which reads as no number).
  if (kind != Kind::File) return 0;
  vistorb::WriteConfigFile(read.compressWidth, read.projectionMode);
  const vistorb::ConfigValues once = vistorb::ReadConfigFile();
  if (once.compressWidth != read.compressWidth) Fail("line 1 did not survive a save", content);
  if (std::isinf(read.projectionMode)) return 0;
  if (std::fabs(once.projectionMode - read.projectionMode) > 1e-5f * read.projectionMode) {
    Fail("the mode moved by more than its sixth digit", content);
  }
  vistorb::WriteConfigFile(once.compressWidth, once.projectionMode);
  const vistorb::ConfigValues twice = vistorb::ReadConfigFile();
  if (std::bit_cast<std::uint32_t>(twice.projectionMode) !=
      std::bit_cast<std::uint32_t>(once.projectionMode)) {
    Fail("the mode did not settle after one save", content);
  }
  return 0;
}
