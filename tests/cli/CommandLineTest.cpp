// SPDX-License-Identifier: GPL-3.0-or-later
// Reading vistorb-convert's arguments, planning its outputs, and its progress texts.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "cli/CommandLineOptions.h"
#include "cli/ConversionPlan.h"
#include "cli/ProgressText.h"
#include "plan/ThreadPlan.h"
#include "settings/ConversionSettings.h"
#include "tests/support/ScratchDirectory.h"

namespace vistorb::cli {
namespace {

struct AcceptedCase {
  std::vector<std::string> arguments;
  ConvertCommand expected;
};

ConvertCommand Command(std::vector<std::string> inputs, auto adjust) {
  ConvertCommand command;
  command.inputs = std::move(inputs);
  adjust(command);
  return command;
}
ConvertCommand Command(std::vector<std::string> inputs) {
  return Command(std::move(inputs), [](ConvertCommand&) {});
}

// vistorb-convert encodes on every core unless asked; --threads 1 is the window's
// one encoder thread and one decoder thread, its very bytes.
TEST(CommandLineTest, TheEncoderUsesEveryCoreByDefault) {
  const struct Case {
    std::vector<std::string> arguments;
    int encoderThreads;
    int decoderThreads;  // in the plan the request gives
  } cases[] = {
      {{"in.mp4"}, 0, 4},
      {{"--threads", "1", "in.mp4"}, 1, 1},
      {{"--threads=0", "--threads=2", "in.mp4"}, 2, 2},
  };
  for (const Case& threadCase : cases) {
    SCOPED_TRACE(::testing::PrintToString(threadCase.arguments));
    const ParsedCommandLine parsed = ParseCommandLine(threadCase.arguments);
    ASSERT_TRUE(parsed.command) << parsed.error;
    EXPECT_EQ(parsed.command->transcode.encoder.threads, threadCase.encoderThreads);
    EXPECT_EQ(PlanThreads(parsed.command->transcode, 8).decoderThreads, threadCase.decoderThreads);
    // The window's own default stays one thread.
    EXPECT_EQ(TranscodeOptions{}.encoder.threads, 1);
  }
  EXPECT_NE(UsageText().find("0 (the default)"), std::string_view::npos);
}

TEST(CommandLineTest, AcceptsTheDocumentedForms) {
  const AcceptedCase cases[] = {
      {{"in.mp4"}, Command({"in.mp4"})},
      {{"--mode", "cylinder", "in.mp4"}, Command({"in.mp4"})},
      {{"--mode", "panorama", "in.mp4"},
       Command({"in.mp4"}, [](auto& c) { c.settings.projectionMode = PANORAMA_MODE_VALUE; })},
      {{"--mode=2.5", "in.mp4"},
       Command({"in.mp4"}, [](auto& c) { c.settings.projectionMode = 2.5f; })},
      {{"--mode", "1e-3", "in.mp4"},
       Command({"in.mp4"}, [](auto& c) { c.settings.projectionMode = 1e-3f; })},
      {{"--compress-width", "in.mp4"},
       Command({"in.mp4"}, [](auto& c) { c.settings.compressWidth = true; })},
      {{"-o", "out.mp4", "in.mp4"}, Command({"in.mp4"}, [](auto& c) { c.outputFile = "out.mp4"; })},
      {{"-oout.mp4", "in.mp4"}, Command({"in.mp4"}, [](auto& c) { c.outputFile = "out.mp4"; })},
      {{"in.mp4", "--output=out.mp4"},
       Command({"in.mp4"}, [](auto& c) { c.outputFile = "out.mp4"; })},
      {{"-d", "dir", "a.mp4", "b.mp4"},
       Command({"a.mp4", "b.mp4"}, [](auto& c) { c.outputFolder = "dir"; })},
      {{"--output-dir=dir", "a.mp4"}, Command({"a.mp4"}, [](auto& c) { c.outputFolder = "dir"; })},
      {{"--threads", "0", "in.mp4"},
       Command({"in.mp4"}, [](auto& c) { c.transcode.encoder.threads = 0; })},
      {{"--threads=8", "in.mp4"},
       Command({"in.mp4"}, [](auto& c) { c.transcode.encoder.threads = 8; })},
      {{"--sampling", "linear", "in.mp4"},
       Command({"in.mp4"}, [](auto& c) { c.transcode.unwarp.sampling = Sampling::Linear; })},
      {{"--sampling=nearest", "in.mp4"}, Command({"in.mp4"})},
      {{"--tonemap", "hable", "in.mp4"},
       Command({"in.mp4"}, [](auto& c) { c.transcode.input.toneMap = ToneMapCurve::Hable; })},
      {{"--tonemap=clip", "in.mp4"},
       Command({"in.mp4"}, [](auto& c) { c.transcode.input.toneMap = ToneMapCurve::Clip; })},
      {{"--tonemap", "reinhard", "in.mp4"},
       Command({"in.mp4"}, [](auto& c) { c.transcode.input.toneMap = ToneMapCurve::Reinhard; })},
      {{"--tonemap", "mobius", "in.mp4"}, Command({"in.mp4"})},
      {{"--quiet", "in.mp4"}, Command({"in.mp4"}, [](auto& c) { c.quiet = true; })},
      {{"-q", "in.mp4"}, Command({"in.mp4"}, [](auto& c) { c.quiet = true; })},
      {{"-y", "in.mp4"}, Command({"in.mp4"}, [](auto& c) { c.overwrite = true; })},
      {{"--overwrite", "in.mp4"}, Command({"in.mp4"}, [](auto& c) { c.overwrite = true; })},
      {{"--", "-starts-with-dash.mp4"}, Command({"-starts-with-dash.mp4"})},
      {{"--lens", "fit", "in.mp4"},
       Command({"in.mp4"}, [](auto& c) { c.transcode.unwarp.lens.kind = LensChoice::Kind::Fit; })},
      {{"--lens=960.4,540.5,500", "in.mp4"},
       Command({"in.mp4"},
               [](auto& c) {
                 c.transcode.unwarp.lens = {LensChoice::Kind::Given, cv::Rect(460, 41, 1000, 1000)};
               })},
      {{"--crf", "18", "--preset", "veryslow", "--codec=hevc", "in.mp4"},
       Command({"in.mp4"},
               [](auto& c) {
                 c.transcode.encoder.constantQuality = 18.0;
                 c.transcode.encoder.preset = "veryslow";
                 c.transcode.encoder.codec = EncoderChoice::Codec::Hevc;
               })},
      {{"--bitrate", "20M", "in.mp4"},
       Command({"in.mp4"}, [](auto& c) { c.transcode.encoder.bitRate = 20'000'000; })},
      {{"--bitrate=1.5k", "in.mp4"},
       Command({"in.mp4"}, [](auto& c) { c.transcode.encoder.bitRate = 1500; })},
      {{"--bitrate", "8000000", "--codec", "h264", "in.mp4"},
       Command({"in.mp4"}, [](auto& c) { c.transcode.encoder.bitRate = 8'000'000; })},
      {{"--preview", "look.png", "in.mp4"},
       Command({"in.mp4"}, [](auto& c) { c.previewFile = "look.png"; })},
      {{"--max-width", "4096", "in.mp4"},
       Command({"in.mp4"}, [](auto& c) { c.transcode.unwarp.maxWidth = 4096; })},
      {{"--max-width=16", "--yaw=-45.5", "--upside-down", "in.mp4"},
       Command({"in.mp4"},
               [](auto& c) {
                 c.transcode.unwarp.maxWidth = 16;
                 c.transcode.unwarp.orientation = {.yawDegrees = -45.5, .upsideDown = true};
               })},
      {{"--pitch", "12.5", "--roll=-3", "in.mp4"},
       Command({"in.mp4"},
               [](auto& c) {
                 c.transcode.unwarp.orientation.pitchDegrees = 12.5;
                 c.transcode.unwarp.orientation.rollDegrees = -3.0;
               })},
      {{"--view", "flat", "--size", "1080x1920", "--fov=70", "--yaw", "20", "in.mp4"},
       Command({"in.mp4"},
               [](auto& c) {
                 c.transcode.unwarp.view.kind = ViewChoice::Kind::Flat;
                 c.transcode.unwarp.view.width = 1080;
                 c.transcode.unwarp.view.height = 1920;
                 c.transcode.unwarp.view.fovDegrees = 70.0;
                 c.transcode.unwarp.orientation.yawDegrees = 20.0;
               })},
      {{"--view=sphere", "in.mp4"}, Command({"in.mp4"})},
      {{"--start", "1:30", "--duration", "2.5", "in.mp4"},
       Command({"in.mp4"},
               [](auto& c) {
                 c.transcode.input.startSeconds = 90.0;
                 c.transcode.input.durationSeconds = 2.5;
               })},
      {{"--start=01:02:03.5", "--duration=0:01:00", "in.mp4"},
       Command({"in.mp4"},
               [](auto& c) {
                 c.transcode.input.startSeconds = 3723.5;
                 c.transcode.input.durationSeconds = 60.0;
               })},
      // Minutes alone may pass 59, as a count of minutes.
      {{"--start", "90:00", "--start", "0", "--duration", "75:00.25", "in.mp4"},
       Command({"in.mp4"}, [](auto& c) { c.transcode.input.durationSeconds = 4500.25; })},
      // GNU forms: abbreviations, bundled short options, "--" ends the options.
      {{"--comp", "--output=out.mp4", "--verb", "--thr=2", "in.mp4"},
       Command({"in.mp4"},
               [](auto& c) {
                 c.settings.compressWidth = true;
                 c.outputFile = "out.mp4";
                 c.verbose = true;
                 c.transcode.encoder.threads = 2;
               })},
      {{"-qo", "out.mp4", "in.mp4"},
       Command({"in.mp4"},
               [](auto& c) {
                 c.quiet = true;
                 c.outputFile = "out.mp4";
               })},
      {{"-qyvj3", "-d", "dir", "in.mp4"},
       Command({"in.mp4"},
               [](auto& c) {
                 c.quiet = true;
                 c.overwrite = true;
                 c.verbose = true;
                 c.jobs = 3;
                 c.outputFolder = "dir";
               })},
      {{"--jobs=2", "-d", "dir", "a.mp4", "b.mp4"},
       Command({"a.mp4", "b.mp4"},
               [](auto& c) {
                 c.jobs = 2;
                 c.outputFolder = "dir";
               })},
      {{"-d", "dir", "a.mp4", "--", "--quiet", "-o"},
       Command({"a.mp4", "--quiet", "-o"}, [](auto& c) { c.outputFolder = "dir"; })},
      {{"--help"}, Command({}, [](auto& c) { c.help = true; })},
      {{"--version"}, Command({}, [](auto& c) { c.version = true; })},
  };
  for (const AcceptedCase& acceptedCase : cases) {
    SCOPED_TRACE(::testing::PrintToString(acceptedCase.arguments));
    const ParsedCommandLine parsed = ParseCommandLine(acceptedCase.arguments);
    ASSERT_TRUE(parsed.command) << parsed.error;
    const ConvertCommand& command = *parsed.command;
    const ConvertCommand& expected = acceptedCase.expected;
    EXPECT_EQ(command.help, expected.help);
    EXPECT_EQ(command.version, expected.version);
    EXPECT_EQ(command.settings.projectionMode, expected.settings.projectionMode);
    EXPECT_EQ(command.settings.compressWidth, expected.settings.compressWidth);
    EXPECT_EQ(command.outputFile, expected.outputFile);
    EXPECT_EQ(command.outputFolder, expected.outputFolder);
    const TranscodeOptions& options = command.transcode;
    const TranscodeOptions& expectedOptions = expected.transcode;
    EXPECT_EQ(options.encoder.threads, expectedOptions.encoder.threads);
    EXPECT_EQ(options.unwarp.sampling, expectedOptions.unwarp.sampling);
    EXPECT_EQ(options.input.toneMap, expectedOptions.input.toneMap);
    EXPECT_EQ(command.quiet, expected.quiet);
    EXPECT_EQ(command.verbose, expected.verbose);
    EXPECT_EQ(options.unwarp.lens.kind, expectedOptions.unwarp.lens.kind);
    EXPECT_EQ(options.unwarp.lens.square, expectedOptions.unwarp.lens.square);
    EXPECT_EQ(options.encoder.codec, expectedOptions.encoder.codec);
    EXPECT_EQ(options.encoder.constantQuality, expectedOptions.encoder.constantQuality);
    EXPECT_EQ(options.encoder.bitRate, expectedOptions.encoder.bitRate);
    EXPECT_EQ(options.encoder.preset, expectedOptions.encoder.preset);
    EXPECT_EQ(command.previewFile, expected.previewFile);
    EXPECT_EQ(options.unwarp.maxWidth, expectedOptions.unwarp.maxWidth);
    EXPECT_EQ(options.unwarp.orientation.yawDegrees, expectedOptions.unwarp.orientation.yawDegrees);
    EXPECT_EQ(options.unwarp.orientation.upsideDown, expectedOptions.unwarp.orientation.upsideDown);
    EXPECT_EQ(options.unwarp.orientation.pitchDegrees,
              expectedOptions.unwarp.orientation.pitchDegrees);
    EXPECT_EQ(options.unwarp.orientation.rollDegrees,
              expectedOptions.unwarp.orientation.rollDegrees);
    EXPECT_EQ(options.unwarp.view.kind, expectedOptions.unwarp.view.kind);
    EXPECT_EQ(options.unwarp.view.width, expectedOptions.unwarp.view.width);
    EXPECT_EQ(options.unwarp.view.height, expectedOptions.unwarp.view.height);
    EXPECT_EQ(options.unwarp.view.fovDegrees, expectedOptions.unwarp.view.fovDegrees);
    EXPECT_EQ(options.input.startSeconds, expectedOptions.input.startSeconds);
    EXPECT_EQ(options.input.durationSeconds, expectedOptions.input.durationSeconds);
    EXPECT_EQ(command.jobs, expected.jobs);
    EXPECT_EQ(command.overwrite, expected.overwrite);
    EXPECT_EQ(command.inputs, expected.inputs);
  }
}

TEST(CommandLineTest, RefusesBadUsageWithAReason) {
  const std::vector<std::string> cases[] = {
      {},
      {"--quiet"},
      {"--mode", "sphere", "in.mp4"},
      {"--mode", "0", "in.mp4"},
      {"--mode", "-1.5", "in.mp4"},
      {"--mode", "inf", "in.mp4"},
      {"--mode", "nan", "in.mp4"},
      {"--mode", "1.5x", "in.mp4"},
      {"in.mp4", "--mode"},
      {"--threads", "-1", "in.mp4"},
      {"--threads", "two", "in.mp4"},
      {"--threads=", "in.mp4"},
      {"--sampling", "cubic", "in.mp4"},
      {"--sampling", "Linear", "in.mp4"},
      {"in.mp4", "--sampling"},
      {"--tonemap", "aces", "in.mp4"},
      {"--tonemap", "Hable", "in.mp4"},
      {"-o", "", "in.mp4"},
      {"-o", "out.mp4", "-d", "dir", "in.mp4"},
      {"-o", "out.mp4", "a.mp4", "b.mp4"},
      {"a.mp4", "b.mp4"},
      {"--compress-width=yes", "in.mp4"},
      {"--overwrite=yes", "in.mp4"},
      {"--frobnicate", "in.mp4"},
      {"-x", "in.mp4"},
      {"--jobs", "0", "in.mp4"},
      {"-j", "in.mp4"},
      {"--lens", "1,2", "in.mp4"},
      {"--lens", "1,2,3,4", "in.mp4"},
      {"--lens", "a,b,c", "in.mp4"},
      {"--lens", "10,10,0.4", "in.mp4"},
      {"--lens", "centre", "in.mp4"},
      {"--crf", "51.5", "in.mp4"},
      {"--crf", "-1", "in.mp4"},
      {"--crf", "20", "--bitrate", "20M", "in.mp4"},
      {"--bitrate", "999", "in.mp4"},
      {"--bitrate", "5X", "in.mp4"},
      {"--bitrate", "M", "in.mp4"},
      {"--preset", "fastest", "in.mp4"},
      {"--codec", "vp9", "in.mp4"},
      {"--preview", "a.png", "-o", "x.mp4", "in.mp4"},
      {"--preview", "a.png", "-d", "out", "a.mp4", "b.mp4"},
      {"--preview=", "in.mp4"},
      {"--max-width", "15", "in.mp4"},
      {"--max-width", "wide", "in.mp4"},
      {"--yaw", "east", "in.mp4"},
      {"--yaw", "inf", "in.mp4"},
      {"--yaw", "90deg", "in.mp4"},
      {"--upside-down=yes", "in.mp4"},
      {"--pitch", "up", "in.mp4"},
      {"--roll", "inf", "in.mp4"},
      {"--view", "fisheye", "in.mp4"},
      {"--view", "flat", "--fov", "0.5", "in.mp4"},
      {"--view", "flat", "--fov", "151", "in.mp4"},
      {"--view", "flat", "--size", "1921x1080", "in.mp4"},
      {"--view", "flat", "--size", "0x0", "in.mp4"},
      {"--view", "flat", "--size", "1920", "in.mp4"},
      {"--view", "flat", "--size", "32768x2", "in.mp4"},
      {"--view", "flat", "--view-path", "missing-keys.txt", "in.mp4"},
      {"--start", "-1", "in.mp4"},
      {"--start", ".5", "in.mp4"},
      {"--start", "1e3", "in.mp4"},
      {"--start", "1:60", "in.mp4"},
      {"--start", "1:60:00", "in.mp4"},
      {"--start", "1:2:3:4", "in.mp4"},
      {"--start", "1:", "in.mp4"},
      {"--start", "", "in.mp4"},
      {"--duration", "0", "in.mp4"},
      {"--duration", "0:00", "in.mp4"},
      {"--duration", "two", "in.mp4"},
  };
  for (const std::vector<std::string>& arguments : cases) {
    SCOPED_TRACE(::testing::PrintToString(arguments));
    const ParsedCommandLine parsed = ParseCommandLine(arguments);
    EXPECT_FALSE(parsed.command);
    EXPECT_FALSE(parsed.error.empty());
  }
}

// The reasons name the option as the user wrote it.
TEST(CommandLineTest, TellsWhatIsWrongInTheUsersTerms) {
  const struct Case {
    std::vector<std::string> arguments;
    const char* error;
  } cases[] = {
      {{"-"}, "reading standard input ('-') is not supported; name the input file"},
      {{"-d", "out", "a.mp4", "-"},
       "reading standard input ('-') is not supported; name the input file"},
      {{"--o", "x.mp4", "in.mp4"},
       "option '--o' is ambiguous; possibilities: --output --output-dir --overwrite"},
      {{"--ver", "in.mp4"}, "option '--ver' is ambiguous; possibilities: --version --verbose"},
      {{"--frobnicate=1", "in.mp4"}, "unknown option '--frobnicate=1'"},
      {{"-qx", "in.mp4"}, "unknown option '-x'"},
      {{"--quiet=yes", "in.mp4"}, "--quiet takes no value"},
      {{"--qui=yes", "in.mp4"}, "--quiet takes no value"},
      {{"--qu=7", "in.mp4"}, "option '--qu=7' is ambiguous; possibilities: --quiet --quality"},
      {{"in.mp4", "--mode"}, "--mode needs a value"},
      {{"in.mp4", "-o"}, "-o needs a value"},
      {{"in.mp4", "--output"}, "--output needs a value"},
      {{"--output=", "in.mp4"}, "--output needs a non-empty path"},
      {{"-j0", "in.mp4"}, "-j needs a whole number of 1 or more, not '0'"},
      {{"--thr=x", "in.mp4"}, "--threads needs a whole number of 0 or more, not 'x'"},
      {{"--max-width=8", "in.mp4"}, "--max-width needs a whole number of 16 or more, not '8'"},
      {{"--start", "1:75", "in.mp4"}, "--start needs seconds or [HH:]MM:SS[.frac], not '1:75'"},
      {{"--pitch", "up", "in.mp4"}, "--pitch needs degrees, such as 10 or -5.5, not 'up'"},
      // What only a flat view takes, and what only the sphere's canvas does.
      {{"--fov", "60", "in.mp4"}, "--fov needs --view flat"},
      {{"--size=640x360", "--view", "sphere", "in.mp4"}, "--size needs --view flat"},
      {{"--view", "flat", "--max-width", "4096", "in.mp4"},
       "--max-width sizes the sphere's canvas: a flat view's picture is --size"},
      {{"--view", "flat", "--compress-width", "in.mp4"},
       "--compress-width sizes the sphere's canvas: a flat view's picture is --size"},
  };
  for (const Case& errorCase : cases) {
    SCOPED_TRACE(::testing::PrintToString(errorCase.arguments));
    EXPECT_EQ(ParseCommandLine(errorCase.arguments).error, errorCase.error);
  }
}

// An option named twice would never be reached; a help line past 79 columns wraps in
// a terminal and in the man page.
TEST(CommandLineTest, EachOptionOnceAndTheHelpWithinItsWidth) {
  std::set<std::string> names;
  std::set<char> letters;
  for (const OptionEntry& entry : OptionTable()) {
    EXPECT_TRUE(names.insert(entry.name).second) << "--" << entry.name << " twice";
    if (entry.letter != 0) {
      EXPECT_TRUE(letters.insert(entry.letter).second) << "-" << entry.letter << " twice";
    }
    EXPECT_NE(entry.apply, nullptr) << "--" << entry.name;
  }
  const std::string_view help = UsageText();
  for (std::size_t begin = 0; begin < help.size();) {
    const std::size_t end = help.find('\n', begin);
    ASSERT_NE(end, std::string_view::npos) << "the help ends without a line break";
    EXPECT_LE(end - begin, 79u) << help.substr(begin, end - begin);
    begin = end + 1;
  }
}

// The README's option table of vistorb-convert is written by hand: it names every
// option of the program's table, and no other.
TEST(CommandLineTest, TheReadmeNamesExactlyTheOptions) {
  std::set<std::string> expected;
  for (const OptionEntry& entry : OptionTable()) {
    expected.insert(std::string("--") + entry.name);
    if (entry.letter != 0) expected.insert(std::string("-") + entry.letter);
  }
  std::ifstream readme(VISTORB_README_PATH);
  ASSERT_TRUE(readme) << VISTORB_README_PATH;
  std::set<std::string> named;
  bool inTable = false;
  for (std::string line; std::getline(readme, line);) {
    if (line == "| Option | |") {
      inTable = true;
      continue;
    }
    if (!inTable) continue;
    if (!line.starts_with("|")) break;
    // The first cell: "`-o`, `--output FILE`".
    const std::string cell = line.substr(1, line.find(" | ") - 1);
    for (std::size_t tick = cell.find("`-"); tick != std::string::npos;
         tick = cell.find("`-", tick + 1)) {
      const std::size_t end = cell.find_first_not_of("-abcdefghijklmnopqrstuvwxyz", tick + 1);
      named.insert(cell.substr(tick + 1, end - tick - 1));
    }
  }
  EXPECT_TRUE(inTable) << "no \"| Option | |\" table in the README";
  EXPECT_EQ(named, expected);
}

class ConversionPlanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::WriteFile("clips/a.mp4", "a");
    testing::WriteFile("clips/b.mov", "b");
    testing::WriteFile("other/a.mp4", "a too");
    std::filesystem::create_directory("out");
  }
  testing::ScratchDirectory scratch_;
};

std::vector<std::string> Outputs(const ConversionPlan& plan) {
  std::vector<std::string> outputs;
  for (const PlannedConversion& conversion : plan.conversions) {
    outputs.push_back(conversion.destination.path());
  }
  return outputs;
}

TEST_F(ConversionPlanTest, NamesEveryOutput) {
  struct Case {
    ConvertCommand command;
    std::vector<std::string> expectedOutputs;
  } cases[] = {
      {Command({"clips/a.mp4"}), {"Vistorb.mp4"}},
      {Command({"clips/a.mp4"}, [](auto& c) { c.outputFile = "out/x.mp4"; }), {"out/x.mp4"}},
      {Command({"clips/a.mp4", "clips/b.mov"}, [](auto& c) { c.outputFolder = "out"; }),
       {"out/a-360.mp4", "out/b-360.mp4"}},
      {Command({"clips/b.mov"}, [](auto& c) { c.outputFolder = "clips"; }), {"clips/b-360.mp4"}},
      {Command({"clips/a.mp4"}, [](auto& c) { c.outputFolder = "new/deeper"; }),
       {"new/deeper/a-360.mp4"}},
  };
  for (const Case& planCase : cases) {
    SCOPED_TRACE(::testing::PrintToString(planCase.command.inputs));
    const ConversionPlan plan = PlanConversions(planCase.command);
    EXPECT_EQ(plan.error, "");
    EXPECT_EQ(Outputs(plan), planCase.expectedOutputs);
  }
}

TEST_F(ConversionPlanTest, NeverWritesOverAnInputOrTwiceToOneOutput) {
  std::filesystem::create_symlink("clips/a.mp4", "link.mp4");
  testing::WriteFile("clips/c-360.mp4", "an input that looks like an output");
  const ConvertCommand cases[] = {
      Command({"clips/a.mp4"}, [](auto& c) { c.outputFile = "clips/a.mp4"; }),
      Command({"clips/a.mp4"}, [](auto& c) { c.outputFile = "./clips/../clips/a.mp4"; }),
      Command({"link.mp4"}, [](auto& c) { c.outputFile = "clips/a.mp4"; }),
      Command({"Vistorb.mp4"}),
      Command({"clips/a.mp4", "other/a.mp4"}, [](auto& c) { c.outputFolder = "out"; }),
      Command({"clips/c.mp4", "clips/c-360.mp4"}, [](auto& c) { c.outputFolder = "clips"; }),
      Command({"clips"}),
      Command({"clips/a.mp4"}, [](auto& c) { c.previewFile = "clips/../clips/a.mp4"; }),
      Command({"link.mp4"}, [](auto& c) { c.previewFile = "clips/a.mp4"; }),
      Command({"clips"}, [](auto& c) { c.outputFile = "x.mp4"; }),
      Command({"clips", "other"}, [](auto& c) { c.outputFolder = "out"; }),
      Command({"clips/a.mp4"}, [](auto& c) { c.outputFolder = "clips/a.mp4"; }),
  };
  for (const ConvertCommand& command : cases) {
    SCOPED_TRACE(::testing::PrintToString(command.inputs) + " -o " + command.outputFile + " -d " +
                 command.outputFolder);
    const ConversionPlan plan = PlanConversions(command);
    EXPECT_FALSE(plan.error.empty());
    EXPECT_TRUE(plan.conversions.empty());
  }
}

TEST(ProgressTextTest, ShowsPercentFramesRateAndTimeLeft) {
  struct Case {
    ProgressSample sample;
    int percent;
    const char* bar;
    const char* line;
  } cases[] = {
      {{0, 1, 0.0},
       0,
       "[------------------------]   0%  0/1 frames  -- fps  -:-- left",
       "progress: 0% (0/1 frames)"},
      {{0, 300, 0.5},
       0,
       "[------------------------]   0%  0/300 frames  -- fps  -:-- left",
       "progress: 0% (0/300 frames)"},
      {{150, 300, 5.0},
       50,
       "[############------------]  50%  150/300 frames  30.0 fps  0:05 left",
       "progress: 50% (150/300 frames)"},
      {{299, 300, 10.0},
       99,
       "[#######################-]  99%  299/300 frames  29.9 fps  0:00 left",
       "progress: 99% (299/300 frames)"},
      {{330, 300, 11.0},
       100,
       "[########################] 100%  330/330 frames  30.0 fps  0:00 left",
       "progress: 100% (330/330 frames)"},
      {{10, 100000, 1.0},
       0,
       "[------------------------]   0%  10/100000 frames  10.0 fps  2:46:39 left",
       "progress: 0% (10/100000 frames)"},
  };
  for (const Case& progressCase : cases) {
    SCOPED_TRACE(progressCase.line);
    EXPECT_EQ(ProgressPercent(progressCase.sample), progressCase.percent);
    EXPECT_EQ(ProgressBarText(progressCase.sample), progressCase.bar);
    EXPECT_EQ(ProgressLineText(progressCase.sample), progressCase.line);
  }
}

}  // namespace
}  // namespace vistorb::cli
