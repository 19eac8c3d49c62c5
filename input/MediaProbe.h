// SPDX-License-Identifier: GPL-3.0-or-later
// What planning a conversion needs to know of an input, from one open of it: whether
// it can be read (and why not), whether it is a camera's video or photo at all, and
// the stream a conversion would convert, chosen by the conversion's own rule
// (CameraVideoStream), with its picture size, duration and frame rate; for the
// formats that hold single pictures, how many pictures the file holds.
//
// Threads: any; the library's log is whatever the caller has made it.
#pragma once

#include <string>

extern "C" {
#include <libavutil/rational.h>
}

#include "input/OpenedInput.h"

namespace vistorb {

struct MediaProbe {
  // The system's reason when the file cannot be opened at all (permissions, a missing
  // file); empty when it can, whatever its content.
  std::string unreadableReason;
  // A FIFO, device, socket or folder: refused before any open (which could wait).
  bool notRegularFile = false;
  // FFmpeg opens the file and reads its streams.
  bool opens = false;
  // The converted video stream; -1 when there is none, or when the file is no
  // camera's video or photo (text, subtitles, a playlist, sound alone, ...).
  int videoStreamIndex = -1;
  int width = 0;
  int height = 0;
  double durationSeconds = 0.0;  // 0 or less: not known
  AVRational frameRate{0, 1};    // the stream's base rate; 0/1 when not known
  // FFmpeg's short names of the demultiplexer and of the converted stream's codec.
  std::string formatName;
  std::string codecName;
  // Pictures of the converted stream, counted up to 2 for the formats of picture
  // files (image2, jpeg_pipe, png_pipe); 0 for every other format.
  int pictureCount = 0;
  // The open of a video, kept for its conversion where asked (ProbeMedia); empty
  // otherwise. Copies of the probe share it.
  InputHandover opened;

  bool Readable() const { return unreadableReason.empty() && !notRegularFile; }
  bool HasVideo() const { return videoStreamIndex >= 0; }
  // A video or a photo that a conversion takes; a readable file that is not is
  // "not a video or photo".
  bool VideoOrPhoto() const { return opens && HasVideo(); }
};

// keepOpen: a video (not a picture file, whose pictures the probe counts by reading
// them) is kept open, its streams read, in the probe's handover.
MediaProbe ProbeMedia(const std::string& path, bool keepOpen = false);

}  // namespace vistorb
