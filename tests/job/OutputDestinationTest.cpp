// SPDX-License-Identifier: GPL-3.0-or-later
// Where an output goes: its name by the rule of each front end, what it is written
// as, its work file, what becomes of a file that is there, and which path each
// moment of the job takes.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "job/OutputDestination.h"
#include "tests/support/ScratchDirectory.h"

namespace vistorb {
namespace {

using WhenThere = OutputDestination::WhenThere;
using Verdict = DestinationCheck::Verdict;
constexpr auto kJpeg = PhotoFormat::Jpeg;
constexpr auto kPng = PhotoFormat::Png;

TEST(OutputDestinationTest, NamesTheOutputAndTheWorkFileByWhatItIs) {
  const struct {
    const char* name;
    OutputDestination destination;
    const char* path;
    std::optional<PhotoFormat> photo;
    const char* workFile;
    bool nameSaysWhatItHolds;
  } cases[] = {
      {"default video", OutputDestination::Default(std::nullopt, WhenThere::LeaveAlone),
       "Vistorb.mp4", std::nullopt, "intermediate.mp4", true},
      {"default JPEG", OutputDestination::Default(kJpeg, WhenThere::LeaveAlone), "Vistorb.jpg",
       kJpeg, "intermediate.jpg", true},
      {"default PNG", OutputDestination::Default(kPng, WhenThere::LeaveAlone), "Vistorb.png", kPng,
       "intermediate.png", true},
      {"video in a folder",
       OutputDestination::InFolder("clips/clip.mov", "out", std::nullopt, WhenThere::LeaveAlone),
       "out/clip-360.mp4", std::nullopt, "intermediate.mp4", true},
      {"photo in a folder",
       OutputDestination::InFolder("/photos/pano.png", "out/deeper", kPng, WhenThere::Replace),
       "out/deeper/pano-360.png", kPng, "intermediate.png", true},
      // The name decides a photo's format, in any case; the input's own is the rest.
      {"photo named PNG", OutputDestination::Named("x.PNG", kJpeg, WhenThere::LeaveAlone), "x.PNG",
       kPng, "intermediate.png", true},
      {"photo named JPEG", OutputDestination::Named("x.jpeg", kPng, WhenThere::LeaveAlone),
       "x.jpeg", kJpeg, "intermediate.jpg", true},
      {"photo named as a video", OutputDestination::Named("x.mp4", kPng, WhenThere::LeaveAlone),
       "x.mp4", kPng, "intermediate.png", false},
      {"video named M4V", OutputDestination::Named("x.M4V", std::nullopt, WhenThere::LeaveAlone),
       "x.M4V", std::nullopt, "intermediate.mp4", true},
      {"video named as a photo",
       OutputDestination::Named("x.jpg", std::nullopt, WhenThere::LeaveAlone), "x.jpg",
       std::nullopt, "intermediate.mp4", false},
      {"video without extension",
       OutputDestination::Named("out", std::nullopt, WhenThere::LeaveAlone), "out", std::nullopt,
       "intermediate.mp4", false},
      {"the window's", OutputDestination::FromSettings("/videos/chosen.MOV"), "/videos/chosen.MOV",
       std::nullopt, "intermediate.mp4", false},
  };
  for (const auto& nameCase : cases) {
    SCOPED_TRACE(nameCase.name);
    const OutputDestination& destination = nameCase.destination;
    EXPECT_EQ(destination.path(), nameCase.path);
    EXPECT_EQ(destination.photo(), nameCase.photo);
    EXPECT_EQ(destination.WorkFileName(), nameCase.workFile);
    EXPECT_EQ(destination.NameSaysWhatItHolds(), nameCase.nameSaysWhatItHolds);

    // The request handed down says the same.
    TranscodeOptions request;
    request.photo.format = nameCase.photo == kJpeg ? kPng : kJpeg;
    destination.StateIn(request);
    EXPECT_EQ(request.input.kind,
              nameCase.photo ? InputChoice::Kind::Photo : InputChoice::Kind::Video);
    if (nameCase.photo) {
      EXPECT_EQ(request.photo.format, *nameCase.photo);
    }
  }
}

// A file handed to the window goes beside it, unless its folder refuses the file.
TEST(OutputDestinationTest, BesideTheInputUnlessItsFolderCannotBeWritten) {
  testing::ScratchDirectory scratch;
  testing::WriteFile("videos/clip.mov", "x");
  testing::WriteFile("videos/clip-360.mp4", "an earlier output");
  testing::WriteFile("plain", "x");
  const struct {
    const char* input;
    const char* path;
  } cases[] = {
      {"videos/clip.mov", "videos/clip-360.mp4"},  // one there is asked about, not avoided
      {"missing/clip.mov", "settings.mp4"},
      {"plain/clip.mov", "settings.mp4"},
  };
  for (const auto& besideCase : cases) {
    SCOPED_TRACE(besideCase.input);
    EXPECT_EQ(OutputDestination::BesideTheInput(besideCase.input, "settings.mp4").path(),
              besideCase.path);
  }
}

TEST(OutputDestinationTest, AFileThereIsAskedAboutLeftAloneOrReplacedAsThePolicySays) {
  testing::ScratchDirectory scratch;
  testing::WriteFile("input.mp4", "x");
  testing::WriteFile("there.mp4", "someone's");
  std::filesystem::create_directory("folder");
  OutputDestination agreed = OutputDestination::FromSettings("there.mp4");
  agreed.AgreeToReplace();
  const struct {
    const char* name;
    OutputDestination destination;
    Verdict verdict;
    const char* problemText;
  } cases[] = {
      {"window, free", OutputDestination::FromSettings("free.mp4"), Verdict::Write, ""},
      {"window, there", OutputDestination::FromSettings("there.mp4"), Verdict::Ask, ""},
      {"window, agreed", agreed, Verdict::Write, ""},
      {"left alone", OutputDestination::Named("there.mp4", std::nullopt, WhenThere::LeaveAlone),
       Verdict::LeftAlone, ""},
      {"replaced", OutputDestination::Named("there.mp4", std::nullopt, WhenThere::Replace),
       Verdict::Write, ""},
      // Nothing but a regular file is replaced, whatever was agreed; never the input.
      {"a folder", OutputDestination::Named("folder", std::nullopt, WhenThere::Replace),
       Verdict::CannotBeWritten, "folder: not a regular file"},
      {"missing folder",
       OutputDestination::Named("missing/out.mp4", std::nullopt, WhenThere::Replace),
       Verdict::CannotBeWritten, "missing/out.mp4: cannot be written: No such file or directory"},
      {"the input", OutputDestination::Named("./input.mp4", std::nullopt, WhenThere::Replace),
       Verdict::IsTheInput, "./input.mp4: cannot be written: it is the input video"},
  };
  for (const auto& policyCase : cases) {
    SCOPED_TRACE(policyCase.name);
    const DestinationCheck check = policyCase.destination.Check("input.mp4");
    EXPECT_EQ(check.verdict, policyCase.verdict);
    EXPECT_EQ(check.problemText, policyCase.problemText);
  }
}

// The window's path is the settings' again for the placement, and only the path
// agreed to is replaced there; vistorb-convert's path stays the one it planned.
TEST(OutputDestinationTest, EachMomentTakesItsPathAndOnlyTheAgreedOneIsReplaced) {
  SharedSettings settings(ConversionSettings{0.0f, false, "at the start.mp4"});
  const OutputDestination byDefault;
  OutputDestination window = OutputDestination::FromSettings("at the start.mp4");
  window.AgreeToReplace();
  const OutputDestination planned =
      OutputDestination::Named("planned.mp4", std::nullopt, WhenThere::Replace);
  const OutputDestination leftAlone =
      OutputDestination::Named("planned.mp4", std::nullopt, WhenThere::LeaveAlone);

  EXPECT_EQ(byDefault.PathAtTheStart(settings), "at the start.mp4");
  EXPECT_EQ(window.PathAtTheStart(settings), "at the start.mp4");
  EXPECT_EQ(planned.PathAtTheStart(settings), "planned.mp4");
  EXPECT_TRUE(window.Replaces("at the start.mp4"));
  EXPECT_TRUE(planned.Replaces("planned.mp4"));
  EXPECT_FALSE(leftAlone.Replaces("planned.mp4"));
  EXPECT_FALSE(byDefault.Replaces("at the start.mp4"));

  settings.Set(ConversionSettings{0.0f, false, "chosen meanwhile.mp4"});
  EXPECT_EQ(byDefault.PathForThePlacement(settings), "chosen meanwhile.mp4");
  EXPECT_EQ(window.PathForThePlacement(settings), "chosen meanwhile.mp4");
  EXPECT_FALSE(window.Replaces("chosen meanwhile.mp4"));
  EXPECT_EQ(planned.PathForThePlacement(settings), "planned.mp4");
}

}  // namespace
}  // namespace vistorb
