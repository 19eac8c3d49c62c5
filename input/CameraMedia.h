// SPDX-License-Identifier: GPL-3.0-or-later
// Which files are a camera's video or photo: the one rule that the probe of every
// input and the pipeline itself follow. FFmpeg opens much that is no camera's: any
// text as a terminal's screen (its tty reader), subtitles, metadata, sound alone,
// and playlists and scripts that make it read other files or the network.
//
// Threads: any; pure functions of their arguments.
#pragma once

extern "C" {
#include <libavformat/avformat.h>
}

namespace vistorb {

// False for the readers that open other files or the network as they read their
// own (concatenation scripts, playlists, manifests, session descriptions): asked
// before the reader reads anything, so that none of them runs on an input.
bool ReaderStaysInItsFile(const AVInputFormat& reader);

// The stream a conversion converts (the last video stream that is not cover art)
// when the input is a camera's video or photo; -1 when it is not: there is no such
// stream, or it has no decoder here, no picture size, or a codec that draws text or
// line art rather than pictures (what FFmpeg makes of text files). The input must
// have had its stream information read.
int CameraVideoStream(const AVFormatContext& input);

}  // namespace vistorb
