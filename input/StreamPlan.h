// SPDX-License-Identifier: GPL-3.0-or-later
// What becomes of each input stream, decided before the output's header is written
// from what the output container can hold: the converted video, a copy, a conversion
// into a codec the container holds, or nothing (with a note to the user).
//
// Threads: any; pure functions of their arguments.
#pragma once

#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

namespace vistorb {

enum class StreamRole {
  ConvertedVideo,    // unwrapped and encoded as H.264
  Copy,              // packets copied, only their timing converted
  EncodeAac,         // audio the container refuses, encoded again as AAC
  ConvertToMovText,  // text subtitles the container refuses, as mov_text
  LeaveOut,          // not in the output
};

struct StreamChoice {
  StreamRole role = StreamRole::LeaveOut;
  // What the stream is, in the user's words ("audio", "timecode", "cover art", ...).
  std::string kind;
};

// The stream converted: the last video stream that is not an attached picture (cover
// art). -1 when there is none.
int FindConvertedVideoStream(const AVFormatContext& input);

// One choice per input stream, in index order.
std::vector<StreamChoice> PlanStreams(const AVFormatContext& input, int convertedVideoStream,
                                      const AVOutputFormat& output);

}  // namespace vistorb
