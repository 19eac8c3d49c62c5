// SPDX-License-Identifier: GPL-3.0-or-later
// The contract between InjectMetadata and a metadata_utils module, with stand-in
// modules written at test time.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "metadata/InjectMetadata.h"
#include "tests/support/FakeModules.h"
#include "tests/support/ScratchDirectory.h"

namespace vistorb {
namespace {

using testing::ReadFile;
using testing::ScratchDirectory;
using testing::WriteFile;
using testing::WriteModule;

constexpr const char* kIntermediateBytes = "intermediate \x00\x01\xff bytes";

class InjectMetadataTest : public ::testing::Test {
 protected:
  void SetUp() override { WriteFile("in.mp4", std::string(kIntermediateBytes, 23)); }
  ScratchDirectory scratch_;
};

constexpr const char* kReasonStart = "The spherical metadata could not be written: ";

struct ModuleCase {
  const char* name;
  const char* source;  // nullptr: no module folder at all
  bool expectedResult;
  bool expectOutputCopy;                 // the output then equals the input
  const char* reason;                    // after kReasonStart; nullptr when the call succeeds
  const char* lastDetailLine = nullptr;  // of the report for the log, when not the reason
};

const ModuleCase kModuleCases[] = {
    {"Copying", "import shutil\ndef inject_metadata(src, dst):\n    shutil.copyfile(src, dst)\n",
     true, true, nullptr},
    {"ReturningFalse", "def inject_metadata(src, dst):\n    return False\n", true, false, nullptr},
    {"ReturningNone", "def inject_metadata(src, dst):\n    pass\n", true, false, nullptr},
    {"Raising", "def inject_metadata(src, dst):\n    raise ValueError('cannot handle')\n", false,
     false, "ValueError: cannot handle"},
    {"RaisingSystemExit", "def inject_metadata(src, dst):\n    raise SystemExit(3)\n", false, false,
     "SystemExit: 3"},
    {"ThreeParameters", "def inject_metadata(src, dst, extra):\n    pass\n", false, false,
     "TypeError: inject_metadata() missing 1 required positional argument: 'extra'"},
    {"NoFunction", "something_else = 1\n", false, false,
     "AttributeError: module 'metadata_utils' has no attribute 'inject_metadata'"},
    {"NotCallable", "inject_metadata = 'not a function'\n", false, false,
     "TypeError: 'str' object is not callable"},
    {"ImportRaises", "raise RuntimeError('broken module')\n", false, false,
     "the module metadata_utils could not be loaded (RuntimeError: broken module)",
     "RuntimeError: broken module"},
    {"SyntaxError", "def inject_metadata(src, dst)\n    pass\n", false, false,
     "the module metadata_utils could not be loaded (SyntaxError: expected ':' "
     "(metadata_utils.py, line 1))",
     "SyntaxError: expected ':'"},
    {"NoModuleFolder", nullptr, false, false,
     "the module metadata_utils could not be loaded (ModuleNotFoundError: No module named "
     "'metadata_utils')",
     "ModuleNotFoundError: No module named 'metadata_utils'"},
    // The module's own errors say what is wrong without the input's name.
    {"ModuleError",
     "class MetadataError(ValueError):\n    pass\n"
     "def inject_metadata(src, dst):\n    raise MetadataError(src + ': no video track')\n",
     false, false, "no video track", "metadata_utils.MetadataError: in.mp4: no video track"},
    // A system error gives its reason and the path it names.
    {"SystemError",
     "def inject_metadata(src, dst):\n    raise PermissionError(13, 'Permission denied', dst)\n",
     false, false, "out.mp4: Permission denied",
     "PermissionError: [Errno 13] Permission denied: 'out.mp4'"},
    {"MessageOnSeveralLines", "def inject_metadata(src, dst):\n    raise ValueError('one\\ntwo')\n",
     false, false, "ValueError: one two", "two"},
    {"EmptyMessage", "def inject_metadata(src, dst):\n    raise KeyboardInterrupt\n", false, false,
     "KeyboardInterrupt"},
};

void PrintTo(const ModuleCase& moduleCase, std::ostream* out) { *out << moduleCase.name; }

class ModuleContractTest : public InjectMetadataTest,
                           public ::testing::WithParamInterface<ModuleCase> {};

TEST_P(ModuleContractTest, ResultFollowsHowTheCallEnded) {
  const ModuleCase& moduleCase = GetParam();
  const std::filesystem::path folder = "modules/contract";
  if (moduleCase.source != nullptr) WriteModule(folder, moduleCase.source);

  const InjectResult result = InjectMetadata("in.mp4", "out.mp4", folder);

  EXPECT_EQ(result.ok, moduleCase.expectedResult);
  if (moduleCase.reason == nullptr) {
    EXPECT_EQ(result.reason, "");
    EXPECT_EQ(result.detail, "");
  } else {
    EXPECT_EQ(result.reason, std::string(kReasonStart) + moduleCase.reason);
    // The interpreter's whole report, for the log, ending in the exception.
    const std::string lastLine = result.detail.substr(result.detail.rfind('\n') + 1);
    EXPECT_EQ(lastLine,
              moduleCase.lastDetailLine != nullptr ? moduleCase.lastDetailLine : moduleCase.reason)
        << result.detail;
  }
  if (moduleCase.expectOutputCopy) {
    EXPECT_EQ(ReadFile("out.mp4"), ReadFile("in.mp4"));
  } else {
    EXPECT_FALSE(std::filesystem::exists("out.mp4"));
  }
  EXPECT_EQ(ReadFile("in.mp4"), std::string(kIntermediateBytes, 23)) << "the input is left alone";
}

INSTANTIATE_TEST_SUITE_P(Modules, ModuleContractTest, ::testing::ValuesIn(kModuleCases),
                         [](const ::testing::TestParamInfo<ModuleCase>& tested) {
                           return std::string(tested.param.name);
                         });

// The real module's own errors reach the user as their reason alone.
TEST_F(InjectMetadataTest, RealModuleTellsWhyAFileCannotBeMarked) {
  const InjectResult result = InjectMetadata("in.mp4", "out.mp4", FindMetadataModuleFolder());

  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.reason,
            std::string(kReasonStart) + "not an MP4 file: it does not start with an 'ftyp' box");
  EXPECT_NE(result.detail.find("NotAnMp4Error"), std::string::npos) << result.detail;
  EXPECT_FALSE(std::filesystem::exists("out.mp4"));
}

// Calls from several threads (jobs of one process) run one after the other.
TEST_F(InjectMetadataTest, CallsFromSeveralThreadsTakeTurns) {
  WriteModule("modules/turns",
              "def inject_metadata(src, dst):\n"
              "    with open('turns.log', 'a') as log:\n"
              "        log.write('in\\n')\n"
              "    with open(dst, 'w') as out:\n"
              "        out.write(str(sum(range(100000))))\n"
              "    with open('turns.log', 'a') as log:\n"
              "        log.write('out\\n')\n");
  constexpr int kThreads = 4;
  std::vector<InjectResult> results(kThreads);
  {
    std::vector<std::jthread> threads;
    for (int index = 0; index < kThreads; ++index) {
      threads.emplace_back([&results, index] {
        results[index] = InjectMetadata("in.mp4", "out" + std::to_string(index), "modules/turns");
      });
    }
  }
  std::string expected;
  for (int index = 0; index < kThreads; ++index) {
    EXPECT_TRUE(results[index].ok) << results[index].reason;
    expected += "in\nout\n";
  }
  EXPECT_EQ(ReadFile("turns.log"), expected);
}

// Each call runs in a new interpreter: the module is imported afresh, and nothing of
// a failed call (error indicator, cached module, sys.path) reaches the next one.
TEST_F(InjectMetadataTest, EveryCallRunsAFreshInterpreter) {
  const char* countingModule =
      "with open('imports.log', 'a') as log:\n"
      "    log.write('imported\\n')\n"
      "def inject_metadata(src, dst):\n"
      "    pass\n";
  WriteModule("modules/counting", countingModule);
  WriteModule("modules/raising", "def inject_metadata(src, dst):\n    raise OSError('no')\n");

  EXPECT_TRUE(InjectMetadata("in.mp4", "out.mp4", "modules/counting").ok);
  EXPECT_TRUE(InjectMetadata("in.mp4", "out.mp4", "modules/counting").ok);
  EXPECT_EQ(ReadFile("imports.log"), "imported\nimported\n");

  EXPECT_FALSE(InjectMetadata("in.mp4", "out.mp4", "modules/raising").ok);
  EXPECT_TRUE(InjectMetadata("in.mp4", "out.mp4", "modules/counting").ok);
  EXPECT_EQ(ReadFile("imports.log"), "imported\nimported\nimported\n");
}

// An injection made ready ahead holds the process's interpreter until it is asked or
// given up; one given up shuts its interpreter down without calling the module, and
// one still waiting for its turn gives it up without waiting for the holder.
TEST_F(InjectMetadataTest, ReadyInjectionsTakeTheInterpreterInTurns) {
  WriteModule("modules/turns",
              "import shutil\n"
              "with open('loads.log', 'a') as log:\n"
              "    log.write('loaded\\n')\n"
              "def inject_metadata(src, dst):\n"
              "    with open('calls.log', 'a') as log:\n"
              "        log.write(dst + '\\n')\n"
              "    shutil.copyfile(src, dst)\n");
  const auto loads = [] {
    const std::string log = std::filesystem::exists("loads.log") ? ReadFile("loads.log") : "";
    return std::count(log.begin(), log.end(), '\n');
  };
  { const MetadataInjection unused("modules/turns"); }
  const auto loadedBefore = loads();
  {
    MetadataInjection ready("modules/turns");
    // Its module loaded: it has the interpreter.
    for (int wait = 0; wait < 10000 && loads() == loadedBefore; ++wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(loads(), loadedBefore + 1);
    { const MetadataInjection waiting("modules/turns"); }
    InjectResult later;
    std::jthread other(
        [&later] { later = InjectMetadata("in.mp4", "out-later.mp4", "modules/turns"); });
    EXPECT_TRUE(ready.Inject("in.mp4", "out-ready.mp4").ok);
    other.join();
    EXPECT_TRUE(later.ok) << later.reason;
  }
  EXPECT_EQ(ReadFile("calls.log"), "out-ready.mp4\nout-later.mp4\n")
      << "only the injections asked ran the module, the ready one first";
  EXPECT_EQ(ReadFile("out-later.mp4"), ReadFile("in.mp4"));
}

// The module's folder is left as it was: no compiled copies beside it.
TEST_F(InjectMetadataTest, ModuleFolderGetsNoBytecode) {
  WriteModule("modules/plain", "import json\ndef inject_metadata(src, dst):\n    pass\n");
  ASSERT_TRUE(InjectMetadata("in.mp4", "out.mp4", "modules/plain").ok);
  EXPECT_FALSE(std::filesystem::exists("modules/plain/__pycache__"));
}

// Paths are handed over as objects made from their bytes: whatever they contain
// reaches the module unchanged, and nothing in them is ever run as source text.
TEST_F(InjectMetadataTest, PathsReachTheModuleByteForByte) {
  const std::filesystem::path folder = "modules/odd ' \" \xff folder";
  WriteModule(folder,
              "import os\n"
              "def inject_metadata(src, dst):\n"
              "    with open(src, 'rb') as source, open(dst, 'wb') as target:\n"
              "        target.write(source.read())\n"
              "    with open('received.bin', 'wb') as received:\n"
              "        received.write(os.fsencode(src) + b'\\0' + os.fsencode(dst))\n");
  const std::vector<std::string> names = {
      "plain.mp4",
      "with spaces and 'single' and \"double\" quotes.mp4",
      "line\nbreak.mp4",
      "caf\xc3\xa9 \xe6\x96\x87\xe4\xbb\xb6.mp4",  // UTF-8
      "invalid \xff\xfe utf-8 \x80.mp4",
      "back\\slash'); import os; os._exit(9) #.mp4",
  };
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const std::string input = "in " + name;
    const std::string output = "out " + name;
    WriteFile(input, "video of " + name);

    ASSERT_TRUE(InjectMetadata(input, output, folder).ok);

    EXPECT_EQ(ReadFile("received.bin"), input + '\0' + output);
    EXPECT_EQ(ReadFile(output), "video of " + name);
  }
}

// Only the folder installed beside the program is searched: a module that someone
// placed in the working folder (./Python27/metadata_modual, where the Windows
// program kept it) is never run.
TEST_F(InjectMetadataTest, OnlyTheInstalledModuleFolderIsSearched) {
  const std::filesystem::path installed =
      std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "share" /
      "vistorb" / "metadata_modual";
  WriteModule("Python27/metadata_modual", testing::kRecordingCopyModule);
  WriteModule(".", testing::kRecordingCopyModule);

  EXPECT_EQ(FindMetadataModuleFolder(), installed);
  const InjectResult result = InjectMetadata("in.mp4", "out.mp4");

  EXPECT_FALSE(std::filesystem::exists("calls.log")) << "a planted module ran";
  EXPECT_NE(result.detail.find("NotAnMp4Error"), std::string::npos) << result.detail;
}

}  // namespace
}  // namespace vistorb
