// SPDX-License-Identifier: GPL-3.0-or-later
// The input side of a conversion: the demultiplexer, the decoder of the converted
// video stream, the decoded frame and the conversion of each picture to BGR, HDR
// pictures tone-mapped to SDR on the way.
//
// Threads: the conversion's reading side (the job's worker thread) only.
#pragma once

#include <functional>
#include <opencv2/core.hpp>
#include <optional>
#include <string>

#include "transcode/BgrConversion.h"
#include "transcode/ColourDescription.h"
#include "transcode/ConversionContext.h"
#include "transcode/ConvertVideo.h"
#include "transcode/FfmpegPtr.h"
#include "transcode/InputFile.h"
#include "transcode/TimeSpan.h"
#include "transcode/TimestampContinuity.h"
#include "transcode/ToneMapping.h"

namespace vistorb {

class InputSide {
 public:
  using PictureHandler = std::function<void(const AVFrame& picture)>;

  InputSide(ConversionContext& context, const InputChoice& choice);
  InputSide(const InputSide&) = delete;
  InputSide& operator=(const InputSide&) = delete;

  // The input file and its stream information. False when either cannot be had.
  bool Open(const std::string& path);
  // The decoder of the converted stream: the last video stream that is not cover art,
  // in a camera's video or photo (CameraVideoStream); anything else has no video
  // stream to convert. Other video streams are not decoded.
  bool OpenDecoder();
  // The BGR conversion for the picture format the decoder announces, if it announces
  // one; otherwise, and whenever a picture differs, it is made per picture.
  void PrepareBgrConversion();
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
  // The picture in BGR (in SDR, as its description says), valid until the next call;
  // empty when it cannot be converted.
  cv::Mat ToBgr(const AVFrame& picture);
  // The colours of the BGR pictures: the input's, or SDR BT.709 once tone-mapped.
  const ColourDescription& colours() const { return bgr_.colours(); }

  const AVFormatContext& format() const { return *format_; }
  const AVStream& stream(int index) const { return *format_->streams[index]; }
  const AVCodecContext& decoder() const { return *decoder_; }
  const AVStream& videoStream() const { return *format_->streams[videoStreamIndex_]; }
  int videoStreamIndex() const { return videoStreamIndex_; }

 private:
  // Refuses HDR colours that cannot be tone-mapped and notes 8-bit PQ, from the
  // stream's description; false when refused.
  bool CheckHdrColours(const AVStream& stream);

  ConversionContext& context_;
  const InputChoice choice_;
  std::string path_;
  int videoStreamIndex_ = -1;
  TimestampContinuity continuity_;
  TimeSpan span_;
  bool toneMappingReported_ = false;

  // Made in this order, freed in the reverse one.
  std::optional<InputFile> file_;
  FormatInput format_;
  CodecContext decoder_;
  ToneMapping toneMapping_;
  BgrConversion bgr_;
  Frame decodedFrame_;
};

}  // namespace vistorb
