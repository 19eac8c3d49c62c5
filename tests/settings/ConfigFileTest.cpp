// SPDX-License-Identifier: GPL-3.0-or-later
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <locale.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <locale>
#include <optional>
#include <string>

#include "settings/ConfigFile.h"
#include "settings/ConversionSettings.h"
#include "tests/support/CommaDecimalLocale.h"
#include "tests/support/ScratchDirectory.h"

namespace vistorb {
namespace {

namespace fs = std::filesystem;

// The value "1.57143" reads back as.
const float kReadBackPanorama = std::bit_cast<float>(0x3FC9249Eu);

// Every test works in a fresh folder of its own, made its working directory, so
// the default "config.ini" is its own too.
class ConfigFileTest : public ::testing::Test {
 protected:
  static void Put(const fs::path& file, const std::string& bytes) {
    testing::WriteFile(file, bytes);
  }
  static std::string Bytes(const fs::path& file) { return testing::ReadFile(file); }

  testing::ScratchDirectory scratch_;
  const fs::path& folder_ = scratch_.path();
};

struct ReadCase {
  const char* name;
  std::optional<std::string> bytes;  // none: no file at all
  bool compressWidth;
  float projectionMode;
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class ConfigFileReadTest : public ConfigFileTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ConfigFileReadTest, FollowsTheLineRules) {
  const ReadCase& c = GetParam();
  if (c.bytes) Put("config.ini", *c.bytes);

  const ConfigValues values = ReadConfigFile();

  EXPECT_EQ(fs::exists("config.ini"), c.bytes.has_value());
  if (c.bytes) {
    EXPECT_EQ(Bytes("config.ini"), *c.bytes);
  }
  EXPECT_EQ(values.compressWidth, c.compressWidth);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(values.projectionMode),
            std::bit_cast<std::uint32_t>(c.projectionMode))
      << "read " << values.projectionMode << ", expected " << c.projectionMode;
}

using namespace std::string_literals;
const float kNineteenOnes = static_cast<float>(1111111111111111111.0);

INSTANTIATE_TEST_SUITE_P(
    Table, ConfigFileReadTest,
    ::testing::Values(
        ReadCase{"no_file", std::nullopt, false, 0.0f},
        ReadCase{"yes_panorama", "1\n1.57143\n", true, kReadBackPanorama},
        ReadCase{"no_cylinder", "0\n0\n", false, 0.0f},
        ReadCase{"leading_zero", "01\n1.57143\n", false, kReadBackPanorama},
        ReadCase{"two_digits", "10\n1.57143\n", false, kReadBackPanorama},
        ReadCase{"blank_then_one", " 1\n1.57143\n", false, kReadBackPanorama},
        ReadCase{"one_then_blank", "1 \n1.57143\n", false, kReadBackPanorama},
        ReadCase{"empty_line_1", "\n1.57143\n", false, kReadBackPanorama},
        ReadCase{"nul_ends_line_1", "1\0\n1.57143\n"s, true, kReadBackPanorama},
        ReadCase{"three_digits", "100\n1.57143\n", false, 0.0f},
        ReadCase{"word_yes", "YES\n1.57143\n", false, 0.0f},
        ReadCase{"word_true", "true\n1.57143\n", false, 0.0f},
        ReadCase{"byte_order_mark",
                 "\xEF\xBB\xBF"
                 "1\n1.57143\n",
                 false, 0.0f},
        ReadCase{"two_and_a_half", "1\n2.5\n", true, 2.5f},
        ReadCase{"negative", "1\n-1\n", true, 0.0f}, ReadCase{"letters", "1\nabc\n", true, 0.0f},
        ReadCase{"zero_point_zero", "1\n0.0\n", true, 0.0f},
        ReadCase{"empty_line_2", "1\n\n", true, 0.0f},
        ReadCase{"not_a_number", "1\nnan\n", true, 0.0f},
        ReadCase{"number_then_letters", "1\n1.5abc\n", true, 1.5f},
        ReadCase{"leading_blanks_and_sign", "1\n \t+2.5\n", true, 2.5f},
        ReadCase{"exponent", "1\n2.5e1\n", true, 25.0f},
        ReadCase{"comma_is_no_decimal_point", "1\n1,5\n", true, 1.0f},
        ReadCase{"beyond_float_range", "1\n1e39\n", true, std::numeric_limits<float>::infinity()},
        ReadCase{"thirty_digits", "1\n" + std::string(30, '1') + "\n", true, kNineteenOnes},
        ReadCase{"nineteen_digits_fit", "1\n" + std::string(19, '1') + "\n", true, kNineteenOnes},
        ReadCase{"ends_after_line_1_with_line_end", "1\n", true, 0.0f},
        ReadCase{"ends_after_line_1_without_line_end", "1", true, 0.0f},
        ReadCase{"ends_after_line_1_with_cr_lf", "1\r\n", true, 0.0f},
        ReadCase{"empty_file", "", false, 0.0f},
        ReadCase{"cr_lf_lines", "1\r\n1.57143\r\n", true, kReadBackPanorama},
        ReadCase{"cr_lf_after_two_characters", "10\r\n2.5\r\n", false, 2.5f},
        ReadCase{"cr_lf_then_no_line_end", "1\r\n2.5", true, 2.5f},
        ReadCase{"lone_cr_is_a_character", "1\r2.5\n", false, 0.0f},
        ReadCase{"lone_cr_then_cr_lf", "1\r\r\n2.5\n", false, 2.5f},
        // Decimal notation only: what strtod reads beyond it counts as no number.
        ReadCase{"hexadecimal", "1\n0x2\n", true, 0.0f},
        ReadCase{"hexadecimal_upper_case", "1\n0X1p3\n", true, 0.0f},
        ReadCase{"hexadecimal_fraction", "1\n0x1.8p1\n", true, 0.0f},
        ReadCase{"infinity_short", "1\ninf\n", true, 0.0f},
        ReadCase{"infinity_long", "1\nINFINITY\n", true, 0.0f},
        ReadCase{"signed_infinity", "1\n+inf\n", true, 0.0f},
        ReadCase{"not_a_number_with_payload", "1\nnan(12)\n", true, 0.0f},
        ReadCase{"fraction_without_integer_part", "1\n+.5\n", true, 0.5f},
        ReadCase{"point_without_fraction", "1\n5.\n", true, 5.0f},
        ReadCase{"point_alone", "1\n.\n", true, 0.0f}, ReadCase{"sign_alone", "1\n-\n", true, 0.0f},
        ReadCase{"negative_exponent", "1\n1.5e-2\n", true, 0.015f},
        ReadCase{"exponent_without_digits", "1\n2e\n", true, 2.0f},
        ReadCase{"exponent_sign_without_digits", "1\n2E+x\n", true, 2.0f},
        ReadCase{"vertical_tab_and_form_feed_are_blanks", "1\n\v\f2.5\n", true, 2.5f},
        ReadCase{"blanks_only", "1\n  \t\n", true, 0.0f}),
    [](const ::testing::TestParamInfo<ReadCase>& c) { return std::string(c.param.name); });

TEST_F(ConfigFileTest, WritesTheFourSettingsCombinations) {
  struct WriteCase {
    bool compressWidth;
    float projectionMode;
    std::string bytes;
  };
  const WriteCase cases[] = {
      {false, 0.0f, "0\n0\n"},
      {true, 0.0f, "1\n0\n"},
      {false, PANORAMA_MODE_VALUE, "0\n1.57143\n"},
      {true, PANORAMA_MODE_VALUE, "1\n1.57143\n"},
      {true, 2.5f, "1\n2.5\n"},
      {true, kNineteenOnes, "1\n1.11111e+18\n"},
  };
  Put("config.ini", "1\n1.57143 and a much longer old line\n");
  for (const WriteCase& c : cases) {
    WriteConfigFile(c.compressWidth, c.projectionMode);
    EXPECT_EQ(Bytes("config.ini"), c.bytes) << c.compressWidth << " " << c.projectionMode;
  }
}

// A locale whose decimal separator is a comma, as a desktop session may set,
// made current for this thread (C functions) and the C++ global locale while it
// lives. Built in folder when the machine does not have it.
class CommaDecimalLocale {
 public:
  explicit CommaDecimalLocale(const fs::path& folder) {
    if (!testing::MakeCommaDecimalLocaleAvailable(folder)) return;
    handle_ = newlocale(LC_ALL_MASK, testing::kCommaDecimalLocale, locale_t{});
    if (handle_ == locale_t{}) return;
    previous_ = uselocale(handle_);
    std::locale::global(std::locale(testing::kCommaDecimalLocale));
  }
  ~CommaDecimalLocale() {
    std::locale::global(std::locale::classic());
    if (handle_ != locale_t{}) {
      uselocale(previous_);
      freelocale(handle_);
    }
    unsetenv("LOCPATH");
  }
  bool Active() const {
    return handle_ != locale_t{} && std::string(std::localeconv()->decimal_point) == ",";
  }

 private:
  locale_t handle_{};
  locale_t previous_{};
};

TEST_F(ConfigFileTest, UsesAPointWhateverTheProcessLocale) {
  std::string written;
  ConfigValues read;
  {
    const CommaDecimalLocale comma(folder_ / "locales");
    if (!comma.Active()) GTEST_SKIP() << "no locale with a decimal comma here (package locales)";
    WriteConfigFile(true, 2.5f);
    written = Bytes("config.ini");
    Put("config.ini", "1\n1.5\n");
    read = ReadConfigFile();
  }
  EXPECT_EQ(written, "1\n2.5\n");
  EXPECT_EQ(read.projectionMode, 1.5f);
}

TEST_F(ConfigFileTest, PanoramaSettlesAfterOneSaveAndLoad) {
  WriteConfigFile(true, PANORAMA_MODE_VALUE);
  const ConfigValues first = ReadConfigFile();
  EXPECT_EQ(std::bit_cast<std::uint32_t>(first.projectionMode), 0x3FC9249Eu);

  WriteConfigFile(first.compressWidth, first.projectionMode);
  EXPECT_EQ(Bytes("config.ini"), "1\n1.57143\n");
  const ConfigValues second = ReadConfigFile();
  EXPECT_TRUE(second.compressWidth);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(second.projectionMode), 0x3FC9249Eu);
}

TEST_F(ConfigFileTest, FailedOpenForWritingIsSilentAndChangesNothing) {
  // A folder in the place of the file: no one, root included, can open it for writing.
  fs::create_directory("config.ini");
  WriteConfigFile(true, PANORAMA_MODE_VALUE);
  EXPECT_TRUE(fs::is_directory("config.ini"));
  EXPECT_TRUE(fs::is_empty("config.ini"));

  // A folder that does not exist: nothing is created.
  WriteConfigFile(true, PANORAMA_MODE_VALUE, folder_ / "missing" / "config.ini");
  EXPECT_FALSE(fs::exists(folder_ / "missing"));
}

// Permission bits do not stop root, so as root the writes run in a child process
// that has given up root for the unprivileged "nobody" (65534), which then owns
// the folder and the file.
TEST_F(ConfigFileTest, ReadOnlyFolderKeepsTheOldFile) {
  constexpr uid_t kNobody = 65534;
  Put("config.ini", "0\n2.5\n");
  const bool asRoot = geteuid() == 0;
  if (asRoot) {
    ASSERT_EQ(chown(folder_.c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(chown("config.ini", kNobody, kNobody), 0);
  }
  fs::permissions("config.ini", fs::perms::owner_read);
  fs::permissions(folder_, fs::perms::owner_read | fs::perms::owner_exec);

  const auto writeBoth = [this] {
    WriteConfigFile(true, PANORAMA_MODE_VALUE);
    WriteConfigFile(true, PANORAMA_MODE_VALUE, folder_ / "other.ini");
  };
  if (asRoot) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const bool dropped =
          setgroups(0, nullptr) == 0 && setgid(kNobody) == 0 && setuid(kNobody) == 0;
      if (!dropped || setuid(0) == 0) _exit(2);  // still root: the case would prove nothing
      writeBoth();
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
  } else {
    writeBoth();
  }

  EXPECT_EQ(Bytes("config.ini"), "0\n2.5\n");
  EXPECT_FALSE(fs::exists(folder_ / "other.ini"));
}

// Deadline for a call that could block; ends the test program when it passes.
class BlockingGuard {
 public:
  BlockingGuard() { alarm(30); }
  BlockingGuard(const BlockingGuard&) = delete;
  BlockingGuard& operator=(const BlockingGuard&) = delete;
  ~BlockingGuard() { alarm(0); }
};

// Only a regular file is read or written: anything else of that name reads as
// no file (without blocking, failing or reading forever) and is left as it is.
TEST_F(ConfigFileTest, WhatIsNoRegularFileReadsAsTheDefaultsAndIsNotWritten) {
  const BlockingGuard guard;
  struct Kind {
    const char* name;
    std::function<void()> make;
  };
  const Kind kinds[] = {
      {"folder", [] { fs::create_directory("config.ini"); }},
      {"FIFO without a writer", [] { ASSERT_EQ(mkfifo("config.ini", 0600), 0); }},
      // A device that never ends (and would read as "1" lines if it gave ones).
      {"device through a link", [] { fs::create_symlink("/dev/zero", "config.ini"); }},
      {"socket",
       [] {
         const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
         ASSERT_GE(socket, 0);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         std::strcpy(address.sun_path, "config.ini");
         ASSERT_EQ(bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
         close(socket);
       }},
  };
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    kind.make();
    const fs::file_status before = fs::symlink_status("config.ini");

    const ConfigValues values = ReadConfigFile();
    WriteConfigFile(true, PANORAMA_MODE_VALUE);

    EXPECT_FALSE(values.compressWidth);
    EXPECT_EQ(values.projectionMode, 0.0f);
    EXPECT_EQ(fs::symlink_status("config.ini").type(), before.type());
    fs::remove_all("config.ini");
  }
}

// A FIFO that a reader holds open: writing into it neither blocks nor puts the
// lines there.
TEST_F(ConfigFileTest, FifoWithAReaderIsNotWritten) {
  const BlockingGuard guard;
  ASSERT_EQ(mkfifo("config.ini", 0600), 0);
  const int reader = open("config.ini", O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);

  WriteConfigFile(true, PANORAMA_MODE_VALUE);

  char byte = 0;
  EXPECT_EQ(read(reader, &byte, 1), 0) << "nothing written into the FIFO";
  close(reader);
}

TEST_F(ConfigFileTest, LinkToARegularFileIsReadAndWrittenThrough) {
  Put("real.ini", "1\n2.5\n");
  fs::create_symlink("real.ini", "config.ini");

  const ConfigValues values = ReadConfigFile();
  WriteConfigFile(false, 0.0f);

  EXPECT_TRUE(values.compressWidth);
  EXPECT_EQ(values.projectionMode, 2.5f);
  EXPECT_TRUE(fs::is_symlink("config.ini"));
  EXPECT_EQ(Bytes("real.ini"), "0\n0\n");
}

TEST_F(ConfigFileTest, LongFileReadsByItsFirstTwoLines) {
  Put("config.ini", "1\n2.5\n" + std::string(1 << 20, '9') + "\n");
  const ConfigValues values = ReadConfigFile();
  EXPECT_TRUE(values.compressWidth);
  EXPECT_EQ(values.projectionMode, 2.5f);
}

}  // namespace
}  // namespace vistorb
