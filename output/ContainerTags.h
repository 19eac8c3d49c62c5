// SPDX-License-Identifier: GPL-3.0-or-later
// The tags the output carries over from the input: the camera's tags about the clip,
// and each stream's language and handler name.
// Pure functions of FFmpeg dictionaries; the conversion's reading side.
#pragma once

extern "C" {
#include <libavformat/avformat.h>
}

namespace vistorb {

// The converted video track's handler name, by which the metadata module finds it.
inline constexpr const char* kConvertedTrackHandler = "Vistorb 360 video";

// Each stream's language and handler name; the converted track's name is its own, and
// only the converted track goes by it.
void CarryStreamTags(const AVStream& input, AVStream& output, bool converted);

// What the camera wrote about the clip and what libraries sort and show it by, from
// input into output. True when a tag carried has no box of its own in an MP4 (make,
// model, a phone's own keys), which keeps it only as a metadata key.
bool CarryClipTags(const AVDictionary* input, AVDictionary** output);

}  // namespace vistorb
