// SPDX-License-Identifier: GPL-3.0-or-later
// The input side of a conversion: the demultiplexer, the decoder of the converted
// video stream and the decoded frame. The pictures' conversion into BGR is the
// picture stage's (picture/BgrPictures.h).
//
// Threads: the conversion's reading side (the job's worker thread) only.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "common/ConversionContext.h"
#include "common/FfmpegPtr.h"
#include "common/TranscodeOptions.h"
#include "input/InputFile.h"
#include "input/TimeSpan.h"
#include "input/TimestampContinuity.h"

namespace vistorb {

class InputSide {
 public:
  using PictureHandler = std::function<void(const AVFrame& picture)>;
  using StreamCheck = std::function<bool(const AVStream& stream)>;

  // decoderThreads: the decoder's frame threads.
  InputSide(ConversionContext& context, const InputChoice& choice, int decoderThreads);
  InputSide(const InputSide&) = delete;
  InputSide& operator=(const InputSide&) = delete;

  // The input file and its stream information. False when either cannot be had.
  bool Open(const std::string& path);
  // The decoder of the converted stream: the last video stream that is not cover art,
  // in a camera's video or photo (CameraVideoStream); anything else has no video
  // stream to convert. Other video streams are not decoded. accept, when given, sees
  // the stream before its decoder opens and may refuse it (false, told by accept).
  bool OpenDecoder(const StreamCheck& accept = {});
  bool AllocateDecodedFrame();
  void DumpFormat() const;
  // Before anything is read: to the key frame at or before the span's start, if it
  // has one. An input that cannot seek is read from its beginning (a line in the
  // log says so); the span drops what lies before the start either way. The span
  // is kept for the count of video packets.
  void SeekToStart(const TimeSpan& span);

  // The next packet of any stream, its timestamps continuous where a joined
  // recording's jump back; false at the end of the input or on a read error.
  bool ReadPacket(AVPacket& packet);
  bool IsConvertedVideo(const AVPacket& packet) const {
    return packet.stream_index == videoStreamIndex_;
  }
  // Every video packet of the span counts, whether or not it yields a picture.
  void CountVideoPacket(const AVPacket& packet);
  // Sends one packet (null: drains the decoder) and hands every picture to handler.
  // False on a decoder error, which ends the work on this packet.
  bool Decode(const AVPacket* packet, const PictureHandler& handler);
  // Forgets every packet sent, so that the stream can be decoded again from its start.
  void ResetDecoder();

  const AVFormatContext& format() const { return *format_; }
  const AVStream& stream(int index) const { return *format_->streams[index]; }
  const AVCodecContext& decoder() const { return *decoder_; }
  const AVStream& videoStream() const { return *format_->streams[videoStreamIndex_]; }
  int videoStreamIndex() const { return videoStreamIndex_; }

 private:
  ConversionContext& context_;
  const InputChoice choice_;
  const int decoderThreads_;
  std::string path_;
  int videoStreamIndex_ = -1;
  TimestampContinuity continuity_;
  TimeSpan span_;

  // Made in this order, freed in the reverse one.
  std::optional<InputFile> file_;
  FormatInput format_;
  CodecContext decoder_;
  Frame decodedFrame_;
};

}  // namespace vistorb
