// SPDX-License-Identifier: GPL-3.0-or-later
// Where one conversion's output goes, decided in one place for both front ends:
// - its name: the one given (-o, the settings' path), the default (kDefaultOutputPath,
//   with a photo format's extension for a photo), or NAME-360.EXT after the input, in a
//   folder (-d) or beside the input (a file handed to the window);
// - what it is: a video (MP4), or a photo in the format its name asks for, else in
//   the input's own; stated in the request handed down (StateIn);
// - the work file it is made as in the work folder, named by that kind;
// - what becomes of a file that is there: before the work the window asks,
//   vistorb-convert leaves it alone or, with -y, replaces it; at the placement a file
//   is replaced only at the path agreed to, and one that appeared meanwhile is kept,
//   the output going to NAME-2.EXT beside it (job/OutputPlacement.h).
//
// The window's destination follows its settings: the path it read when the job was
// started is checked before the work, and the settings are read again for the
// placement (Set may have chosen another path meanwhile). vistorb-convert's path is
// decided once, by its plan.
//
// Threads: any; a value, read by the job's worker once handed over.
#pragma once

#include <optional>
#include <string>

#include "common/TranscodeOptions.h"
#include "job/OutputPath.h"
#include "settings/ConversionSettings.h"

namespace vistorb {

// A destination's output before any work, as its policy takes it.
struct DestinationCheck {
  enum class Verdict {
    Write,            // nothing there, or a regular file that is replaced as agreed
    Ask,              // a regular file is there: the user is asked first (the window)
    LeftAlone,        // a regular file is there and is left alone: no conversion
    IsTheInput,       // the output would replace the input
    CannotBeWritten,  // not a regular file, or its folder refuses it
  };
  Verdict verdict = Verdict::Write;
  // IsTheInput and CannotBeWritten: what the user is told, "OUTPUT: not a regular
  // file", "OUTPUT: cannot be written: REASON".
  std::string problemText;
  OutputCheck output;  // where the file is written (through symbolic links)
};

class OutputDestination {
 public:
  // What is done with a regular file that is at the path before the work.
  enum class WhenThere {
    Ask,         // the user is asked; AgreeToReplace records a Yes
    LeaveAlone,  // it stays, and the input is not converted
    Replace,     // it is replaced, keeping its permissions (-y)
  };

  // The settings' path as the job starts, read again for the placement; a video;
  // nothing replaced.
  OutputDestination() = default;

  // The path given for an input: -o FILE. inputPhoto: the format of a photo input,
  // which becomes a photo in the format the name asks for, else in its own.
  static OutputDestination Named(std::string path, std::optional<PhotoFormat> inputPhoto,
                                 WhenThere whenThere);
  // kDefaultOutputPath in the working directory, "Vistorb.jpg" or "Vistorb.png" for a
  // photo.
  static OutputDestination Default(std::optional<PhotoFormat> inputPhoto, WhenThere whenThere);
  // NAME-360.EXT in folder (-d): "DIR/clip-360.mp4" for "clip.mov", "DIR/pano-360.png"
  // for a PNG photo "pano.png".
  static OutputDestination InFolder(const std::string& inputPath, const std::string& folder,
                                    std::optional<PhotoFormat> inputPhoto, WhenThere whenThere);
  // The window's, from its settings' path as it is now; the user is asked before a
  // file there is replaced.
  static OutputDestination FromSettings(std::string settingsPath);
  // The window's for a file handed to it: NAME-360.mp4 beside the input, or the
  // settings' path when that folder cannot be written.
  static OutputDestination BesideTheInput(const std::string& inputPath, std::string settingsPath);

  // The path decided before the work; empty for the default-made destination, whose
  // path is the settings' as the job starts.
  const std::string& path() const { return path_; }
  // A photo's format; nothing for a video.
  const std::optional<PhotoFormat>& photo() const { return photo_; }
  bool IsPhoto() const { return photo_.has_value(); }
  // ".mp4", ".jpg" or ".png": the extension the names made for this output take.
  const char* Extension() const;
  // A video's name ends in .mp4 or .m4v, a photo's in .jpg, .jpeg or .png, in any
  // case: a name that says otherwise would give a file no program opens as what its
  // name says.
  bool NameSaysWhatItHolds() const;

  // Before any work: what is at the path, and what the policy makes of it.
  DestinationCheck Check(const std::string& inputPath) const;
  // The user's Yes to a Verdict::Ask: the file at path() may be replaced.
  void AgreeToReplace() { agreedToReplace_ = true; }

  // The path checked before the work.
  std::string PathAtTheStart(const SharedSettings& settings) const;
  // The path the finished output is placed at: the settings' now, for the window.
  std::string PathForThePlacement(const SharedSettings& settings) const;
  // Whether a regular file at finalPath may be replaced: only at the path agreed to.
  bool Replaces(const std::string& finalPath) const {
    return agreedToReplace_ && finalPath == path_;
  }

  // The name of the file the conversion writes in its work folder:
  // "intermediate.mp4", "intermediate.jpg", "intermediate.png".
  std::string WorkFileName() const;
  // States in the request what the output is: whether the input becomes a photo,
  // and in which format.
  void StateIn(TranscodeOptions& request) const;

 private:
  OutputDestination(std::string path, std::optional<PhotoFormat> photo, WhenThere whenThere,
                    bool followsSettings);

  std::string path_;
  std::optional<PhotoFormat> photo_;
  WhenThere whenThere_ = WhenThere::LeaveAlone;
  bool followsSettings_ = true;
  bool agreedToReplace_ = false;
};

}  // namespace vistorb
