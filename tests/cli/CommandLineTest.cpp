// Reading vistorb-convert's arguments, planning its outputs, and its progress texts.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "cli/ConversionPlan.h"
#include "cli/ProgressText.h"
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

TEST(CommandLineTest, AcceptsTheDocumentedForms) {
  const AcceptedCase cases[] = {
      {{"in.mp4"}, Command({"in.mp4"})},
      {{"--mode", "cylinder", "in.mp4"}, Command({"in.mp4"})},
      {{"--mode", "panorama", "in.mp4"},
       Command({"in.mp4"}, [](auto& c) { c.projectionMode = PANORAMA_MODE_VALUE; })},
      {{"--mode=2.5", "in.mp4"}, Command({"in.mp4"}, [](auto& c) { c.projectionMode = 2.5f; })},
      {{"--mode", "1e-3", "in.mp4"},
       Command({"in.mp4"}, [](auto& c) { c.projectionMode = 1e-3f; })},
      {{"--compress-width", "in.mp4"},
       Command({"in.mp4"}, [](auto& c) { c.compressWidth = true; })},
      {{"-o", "out.mp4", "in.mp4"}, Command({"in.mp4"}, [](auto& c) { c.outputFile = "out.mp4"; })},
      {{"-oout.mp4", "in.mp4"}, Command({"in.mp4"}, [](auto& c) { c.outputFile = "out.mp4"; })},
      {{"in.mp4", "--output=out.mp4"},
       Command({"in.mp4"}, [](auto& c) { c.outputFile = "out.mp4"; })},
      {{"-d", "dir", "a.mp4", "b.mp4"},
       Command({"a.mp4", "b.mp4"}, [](auto& c) { c.outputFolder = "dir"; })},
      {{"--output-dir=dir", "a.mp4"}, Command({"a.mp4"}, [](auto& c) { c.outputFolder = "dir"; })},
      {{"--threads", "0", "in.mp4"}, Command({"in.mp4"}, [](auto& c) { c.encoderThreads = 0; })},
      {{"--threads=8", "in.mp4"}, Command({"in.mp4"}, [](auto& c) { c.encoderThreads = 8; })},
      {{"--sampling", "linear", "in.mp4"},
       Command({"in.mp4"}, [](auto& c) { c.linearSampling = true; })},
      {{"--sampling=nearest", "in.mp4"}, Command({"in.mp4"})},
      {{"--quiet", "in.mp4"}, Command({"in.mp4"}, [](auto& c) { c.quiet = true; })},
      {{"-q", "in.mp4"}, Command({"in.mp4"}, [](auto& c) { c.quiet = true; })},
      {{"-y", "in.mp4"}, Command({"in.mp4"}, [](auto& c) { c.overwrite = true; })},
      {{"--overwrite", "in.mp4"}, Command({"in.mp4"}, [](auto& c) { c.overwrite = true; })},
      {{"--", "-starts-with-dash.mp4"}, Command({"-starts-with-dash.mp4"})},
      {{"-"}, Command({"-"})},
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
    EXPECT_EQ(command.projectionMode, expected.projectionMode);
    EXPECT_EQ(command.compressWidth, expected.compressWidth);
    EXPECT_EQ(command.outputFile, expected.outputFile);
    EXPECT_EQ(command.outputFolder, expected.outputFolder);
    EXPECT_EQ(command.encoderThreads, expected.encoderThreads);
    EXPECT_EQ(command.linearSampling, expected.linearSampling);
    EXPECT_EQ(command.quiet, expected.quiet);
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
      {"-o", "", "in.mp4"},
      {"-o", "out.mp4", "-d", "dir", "in.mp4"},
      {"-o", "out.mp4", "a.mp4", "b.mp4"},
      {"a.mp4", "b.mp4"},
      {"--compress-width=yes", "in.mp4"},
      {"--overwrite=yes", "in.mp4"},
      {"--frobnicate", "in.mp4"},
      {"-x", "in.mp4"},
  };
  for (const std::vector<std::string>& arguments : cases) {
    SCOPED_TRACE(::testing::PrintToString(arguments));
    const ParsedCommandLine parsed = ParseCommandLine(arguments);
    EXPECT_FALSE(parsed.command);
    EXPECT_FALSE(parsed.error.empty());
  }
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
    outputs.push_back(conversion.outputPath);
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
      Command({"clips/a.mp4"}, [](auto& c) { c.outputFolder = "missing"; }),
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
