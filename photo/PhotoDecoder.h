// SPDX-License-Identifier: GPL-3.0-or-later
// The one picture of a photo, decoded by FFmpeg and converted to BGR exactly as a
// conversion converts a video's pictures (same decoder, same colour conversion). A
// photo with any damage is refused: a partly decoded picture is no photo. FFmpeg
// reads the photo as it reads a video, through its InputFile: only a regular file,
// through the one descriptor that was checked.
//
// Threads: any one thread.
#pragma once

#include <opencv2/core.hpp>
#include <string>

extern "C" {
#include <libavformat/avio.h>
}

#include "input/InputFile.h"

namespace vistorb {

struct DecodedPhoto {
  cv::Mat picture;     // 8-bit BGR, as stored (before its orientation is applied)
  std::string reason;  // why it could not be decoded, with the library's text; else empty
  // What the conversion into 8-bit BGR left behind: samples of more than 8 bits,
  // an alpha channel.
  bool deeperThan8Bits = false;
  bool hadAlpha = false;
};

// The photo in file, found at path (which names it for FFmpeg's guesses); FFmpeg
// reads the file once, so a file is decoded once. scalerThreads: the BGR
// conversion's at most (the thread plan's). interrupt, when given, ends any wait of
// FFmpeg's reading.
DecodedPhoto DecodePhoto(InputFile& file, const std::string& path, int scalerThreads,
                         const AVIOInterruptCB* interrupt = nullptr);
// The photo at path, opened for this alone.
DecodedPhoto DecodePhoto(const std::string& path, int scalerThreads);

}  // namespace vistorb
