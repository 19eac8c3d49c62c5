// SPDX-License-Identifier: GPL-3.0-or-later
// Every text that the pipeline's stages show to the user, exactly as shown; the
// memory plan's are in plan/PlanMessages.h.
#pragma once

#include <cstring>
#include <string>

#include "services/ConversionEvents.h"

namespace vistorb::messages {

inline constexpr const char* kIllegalInputPath =
    "Your input path is illegal. Please enter a valid path!";
inline constexpr const char* kNoVideoStream = "The input has no video stream.";
inline constexpr const char* kNoPicture = "No picture could be decoded from the input video.";
inline constexpr const char* kNoLens = "No lens was found in the first 10 seconds of the video.";
inline constexpr const char* kNoH264Encoder = "AV_CODEC_ID_H264 encoding is not found!";
inline constexpr const char* kNoHevcEncoder = "AV_CODEC_ID_HEVC encoding is not found!";
// Followed by the library's reason and a line feed.
inline constexpr const char* kCouldNotOpenVideoCodec = "Could not open video codec: ";
inline constexpr const char* kCopyContextFailed =
    "Failed to copy context from input to output stream codec context";
inline constexpr const char* kCouldNotOpenOutput = "Could not open output URL outPath ";
inline constexpr const char* kHeaderFailed = "Error occurred when opening output URL";
inline constexpr const char* kNoRawPictureBuffer = "Could not allocate raw picture buffer\n";
inline constexpr const char* kEncodingFailed = "Error encoding video frame";
inline constexpr const char* kVideoWriteFailed = "video - av_interleaved_write_frame\n";
inline constexpr const char* kCopyWriteFailed = "audio - av_interleaved_write_frame\n";
// Followed by the library's reason.
inline constexpr const char* kToneMappingFailed = "The HDR video could not be tone-mapped to SDR: ";
// HDR in BT.2020's constant-luminance matrix, which zscale reads only for SDR; the
// reason after kToneMappingFailed for a picture so described, and the refusal for a
// stream so tagged.
inline constexpr const char* kConstantLuminanceReason =
    "its colours are in BT.2020's constant-luminance matrix, which the tone mapping cannot read";
inline constexpr const char* kConstantLuminanceHdr =
    "The HDR video cannot be converted: its colours are in BT.2020's constant-luminance "
    "matrix, which the tone mapping cannot read.";
// A log note: PQ spreads its 10000 cd/m2 over the code values, and 8 bits of it leave
// steps in smooth gradients that the tone mapping keeps.
inline constexpr const char* kEightBitPq =
    "the video is PQ HDR in 8 bits per sample, where PQ is made for 10 or more: smooth "
    "gradients may show steps after the tone mapping";
// Preceded by the count in decimal.
inline constexpr const char* kFramesFailed = " frames failed to save correctly!";

// Notes for the log (the window shows only "save fail !" then), each followed by the
// library's reason.
inline constexpr const char* kCannotReadAsVideo = "cannot be read as a video";
inline constexpr const char* kCannotReadStreams = "its streams cannot be read";
inline constexpr const char* kNoVideoDecoder = "its video cannot be decoded here";
inline constexpr const char* kCannotOpenVideoDecoder = "the video decoder cannot be opened";
inline constexpr const char* kNoOutputFormat = "no container is known for the output's name";
// A note: --start on an input that cannot seek.
inline std::string CannotSeek(const std::string& reason) {
  return "cannot seek (" + reason + "); read from its start";
}

// A file that cannot be written, with the system's reason: "OUTPUT: cannot be
// written: No space left on device".
inline std::string CannotBeWritten(const std::string& path, const std::string& reason) {
  return path + ": cannot be written: " + reason;
}

// The system's text for an FFmpeg error that passes a system error through
// (AVERROR(errno)); empty for FFmpeg's own codes, which are tags far below these.
inline std::string SystemReason(int error) {
  constexpr int kLargestSystemError = 4095;
  return error < 0 && error >= -kLargestSystemError ? std::strerror(-error) : std::string();
}

// A log note, before the work: an H.264 canvas beyond what most devices decode.
inline std::string WideH264CanvasNote(const WideH264Canvas& facts) {
  const std::string size = std::to_string(facts.width) + "x" + std::to_string(facts.height);
  const std::string need =
      facts.level.empty() ? "is beyond every H.264 level" : "needs H.264 level " + facts.level;
  return "the output, " + size + ", " + need + "; most phones, headsets and TVs decode at most " +
         std::to_string(facts.widestCommonH264) + " wide.";
}

// A log note, not a message box: a stream of the input that the output does not hold.
inline std::string StreamLeftOut(int index, const std::string& kind) {
  return "stream " + std::to_string(index) + " (" + kind + ") left out: MP4 cannot hold it";
}

// 360 photos.
inline constexpr const char* kNoLensInPhoto = "No lens was found in the photo.";
// Followed by the reason.
inline constexpr const char* kPhotoUnreadable = "The photo cannot be converted: ";
inline constexpr const char* kPhotoNotWritten = "The photo could not be written: ";
inline constexpr const char* kSixteenBitsNote =
    "the photo has more than 8 bits a sample; the panorama has 8";
inline constexpr const char* kAlphaNote =
    "the photo's transparency (its alpha channel) is left out; the panorama is opaque";

}  // namespace vistorb::messages
