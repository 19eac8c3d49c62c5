#include "settings/ConfigFile.h"

#include <locale.h>
#include <stdlib.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <fstream>
#include <locale>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

namespace vistorb {
namespace {

// Line buffers of the file format: room for 2 and 19 characters plus the NUL.
constexpr std::size_t kLine1Capacity = 3;
constexpr std::size_t kLine2Capacity = 20;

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

// atof in the "C" locale: the decimal point is "." whatever the process's
// locale says.
double ParseLikeAtof(const std::string& text) {
  using LocaleHandle = std::unique_ptr<std::remove_pointer_t<locale_t>, decltype(&freelocale)>;
  const LocaleHandle cLocale(newlocale(LC_ALL_MASK, "C", locale_t{}), &freelocale);
  if (!cLocale) return 0.0;
  return strtod_l(text.c_str(), nullptr, cLocale.get());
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
  std::filebuf bytes;
  StreamState state{.failed = bytes.open(file, std::ios::in | std::ios::binary) == nullptr};
  TextModeSource source(bytes);
  const std::string line1 = ReadLine(source, kLine1Capacity, state);
  const std::string line2 = ReadLine(source, kLine2Capacity, state);

  return {.compressWidth = IsExactlyOne(line1), .projectionMode = ProjectionModeFrom(line2)};
}

void WriteConfigFile(bool compressWidth, float projectionMode, const std::filesystem::path& file) {
  std::ofstream out(file, std::ios::out | std::ios::trunc | std::ios::binary);
  out.imbue(std::locale::classic());
  out << (compressWidth ? 1 : 0) << '\n' << std::flush;
  out << projectionMode << '\n' << std::flush;
}

}  // namespace vistorb
