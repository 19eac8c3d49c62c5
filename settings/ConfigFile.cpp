// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/ConfigFile.h"

#include <fcntl.h>
#include <locale.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <locale>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <type_traits>

namespace vistorb {
namespace {

// Line buffers of the file format: room for 2 and 19 characters plus the NUL.
constexpr std::size_t kLine1Capacity = 3;
constexpr std::size_t kLine2Capacity = 20;

// More bytes than the two lines can take, line ends and the look-ahead included:
// the rest of a longer file is never looked at.
constexpr std::size_t kBytesRead = 64;

// An open file, closed when it goes.
class FileDescriptor {
 public:
  explicit FileDescriptor(int descriptor) : descriptor_(descriptor) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (descriptor_ >= 0) close(descriptor_);
  }
  int get() const { return descriptor_; }

 private:
  int descriptor_;
};

// Only a regular file is the configuration file. A folder, a FIFO, a socket or a
// device of that name counts as a file that cannot be opened: it could fail the
// read, block it, or never end. The type is checked before the open (so a device
// is never opened) and again on the open file (it may have changed in between);
// the open never blocks.
int OpenRegularFile(const std::filesystem::path& file, int flags) {
  struct stat status {};
  if (stat(file.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) return -1;
  const int descriptor = open(file.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0666);
  if (descriptor < 0) return -1;
  if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(descriptor);
    return -1;
  }
  return descriptor;
}

// The first bytes of the file, or nothing when it cannot be opened or read.
std::optional<std::string> ReadStart(const std::filesystem::path& file) {
  const FileDescriptor descriptor(OpenRegularFile(file, O_RDONLY));
  if (descriptor.get() < 0) return std::nullopt;
  std::string bytes(kBytesRead, '\0');
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    const ssize_t count = read(descriptor.get(), bytes.data() + filled, bytes.size() - filled);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return std::nullopt;
    if (count == 0) break;
    filled += static_cast<std::size_t>(count);
  }
  bytes.resize(filled);
  return bytes;
}

bool WriteAll(int descriptor, const std::string& bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t count = write(descriptor, bytes.data() + written, bytes.size() - written);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return false;
    written += static_cast<std::size_t>(count);
  }
  return true;
}

// Characters of the file as a text-mode stream delivers them: CR LF arrives as
// LF, so files written with Windows line ends read the same; a lone CR stays.
class TextModeSource {
 public:
  explicit TextModeSource(std::streambuf& bytes) : bytes_(bytes) {}

  int Peek() {
    if (!lookahead_) {
      int c = bytes_.sbumpc();
      if (c == '\r' && bytes_.sgetc() == '\n') c = bytes_.sbumpc();
      lookahead_ = c;
    }
    return *lookahead_;
  }
  void Take() { lookahead_.reset(); }

 private:
  std::streambuf& bytes_;
  std::optional<int> lookahead_;
};

// The two state bits of an input stream that decide what later reads store.
struct StreamState {
  bool failed = false;
  bool atEnd = false;
};

// std::istream::getline(buffer, capacity): stops at the line end (consumed, not
// stored) or the end of the file; a line that does not fit keeps what fit and
// fails the stream; a read on a failed or ended stream, or one that takes no
// character at all, stores nothing and fails the stream.
std::string ReadLine(TextModeSource& source, std::size_t capacity, StreamState& state) {
  std::string stored;
  if (state.failed || state.atEnd) {
    state.failed = true;
    return stored;
  }
  bool tookAny = false;
  for (;;) {
    const int c = source.Peek();
    if (c == std::char_traits<char>::eof()) {
      state.atEnd = true;
      break;
    }
    if (c == '\n') {
      source.Take();
      tookAny = true;
      break;
    }
    if (stored.size() == capacity - 1) {
      state.failed = true;
      break;
    }
    stored.push_back(static_cast<char>(c));
    source.Take();
    tookAny = true;
  }
  if (!tookAny) state.failed = true;
  return stored;
}

// The float nearest to value, also for values beyond the float range (where a
// plain conversion is undefined): those round to FLT_MAX or to infinity.
float NearestFloat(double value) {
  constexpr double kOverflowThreshold = 0x1.ffffffp127;  // FLT_MAX plus half an ulp
  if (std::isfinite(value) && std::fabs(value) > FLT_MAX) {
    const float magnitude = std::fabs(value) >= kOverflowThreshold ? HUGE_VALF : FLT_MAX;
    return std::copysign(magnitude, static_cast<float>(std::signbit(value) ? -1 : 1));
  }
  return static_cast<float>(value);
}

// The length of the decimal number at the start of text, after leading white
// space, as atof reads one: an optional sign, digits with an optional "." and
// fraction (at least one digit in all), and an exponent only when digits follow
// its "e". 0 when there is none. Hexadecimal numbers, "inf" and "nan" are none:
// the file holds decimal notation only.
std::size_t DecimalNumberLength(const std::string& text) {
  const auto isDigit = [&text](std::size_t at) {
    return at < text.size() && text[at] >= '0' && text[at] <= '9';
  };
  std::size_t at = text.find_first_not_of(" \t\n\v\f\r");
  if (at == std::string::npos) return 0;
  if (text[at] == '+' || text[at] == '-') ++at;
  bool anyDigit = false;
  for (; isDigit(at); ++at) anyDigit = true;
  if (at < text.size() && text[at] == '.') {
    for (++at; isDigit(at); ++at) anyDigit = true;
  }
  if (!anyDigit) return 0;
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    std::size_t exponent = at + 1;
    if (exponent < text.size() && (text[exponent] == '+' || text[exponent] == '-')) ++exponent;
    if (isDigit(exponent)) {
      for (at = exponent; isDigit(at); ++at) {
      }
    }
  }
  return at;
}

// atof of the decimal number text starts with, in the "C" locale: the decimal
// point is "." whatever the process's locale says.
double ParseLikeAtof(const std::string& text) {
  const std::size_t length = DecimalNumberLength(text);
  if (length == 0) return 0.0;
  using LocaleHandle = std::unique_ptr<std::remove_pointer_t<locale_t>, decltype(&freelocale)>;
  const LocaleHandle cLocale(newlocale(LC_ALL_MASK, "C", locale_t{}), &freelocale);
  if (!cLocale) return 0.0;
  return strtod_l(text.substr(0, length).c_str(), nullptr, cLocale.get());
}

// The stored buffers are C strings: a NUL read from the file ends them.
bool IsExactlyOne(const std::string& line) { return std::strcmp(line.c_str(), "1") == 0; }

float ProjectionModeFrom(const std::string& line) {
  const float value = NearestFloat(ParseLikeAtof(line));
  return value > 0.0f ? value : 0.0f;
}

}  // namespace

ConfigValues ReadConfigFile(const std::filesystem::path& file) {
  // A file that cannot be opened reads like a failed stream: two empty lines.
  const std::optional<std::string> start = ReadStart(file);
  std::stringbuf bytes(start.value_or(std::string()), std::ios::in);
  StreamState state{.failed = !start};
  TextModeSource source(bytes);
  const std::string line1 = ReadLine(source, kLine1Capacity, state);
  const std::string line2 = ReadLine(source, kLine2Capacity, state);

  return {.compressWidth = IsExactlyOne(line1), .projectionMode = ProjectionModeFrom(line2)};
}

void WriteConfigFile(bool compressWidth, float projectionMode, const std::filesystem::path& file) {
  std::ostringstream text;
  text.imbue(std::locale::classic());
  text << (compressWidth ? 1 : 0) << '\n' << projectionMode << '\n';
  // Truncated only once known to be a regular file: nothing else is ever written.
  const FileDescriptor descriptor(OpenRegularFile(file, O_WRONLY | O_CREAT));
  if (descriptor.get() < 0 || ftruncate(descriptor.get(), 0) != 0) return;
  WriteAll(descriptor.get(), text.str());
}

}  // namespace vistorb
