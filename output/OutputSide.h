// SPDX-License-Identifier: GPL-3.0-or-later
// The output side of a conversion: the multiplexer with its streams, tags and file,
// the H.264 encoder with its frames, the conversion of unwrapped pictures to YUV,
// their timing, the conversions of streams the container cannot hold as they are,
// and during the frame loop the writing thread (OutputWriter) that encodes and
// writes in reading order. Counts the frame loop's failures.
//
// Threads: made, set up and destroyed on the reading side (the job's worker thread).
// Between Start() and Finish() the encoder, the multiplexer, the stream conversions
// and the failure count belong to the writing thread; the reading side only queues.
#pragma once

#include <cstdint>
#include <memory>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "common/ConversionContext.h"
#include "common/FfmpegPtr.h"
#include "common/FrameFailures.h"
#include "common/TranscodeOptions.h"
#include "input/StreamPlan.h"
#include "output/EncoderFrames.h"
#include "output/OutputWriter.h"
#include "output/PictureTiming.h"
#include "output/StreamConversion.h"
#include "picture/ColourDescription.h"
#include "picture/YuvConversion.h"
#include "plan/ThreadPlan.h"

namespace vistorb {

class OutputSide {
 public:
  // threads: the conversion's plan; its encoder part is made for the canvas here.
  OutputSide(ConversionContext& context, const EncoderChoice& encoder, const ThreadPlan& threads);
  OutputSide(const OutputSide&) = delete;
  OutputSide& operator=(const OutputSide&) = delete;

  // The conversion's plan fitted to the clip (ForPictures), before MakeStreams.
  void FitThreadsToClip(const ThreadPlan& fitted) { threads_ = fitted; }

  // Set-up, in this order. Each returns false when the conversion stops.
  // The container follows the file name.
  bool MakeContext(const std::string& path);
  // One output stream per input stream that the container can hold, in input order:
  // the converted one gets the encoder, for a picture of width x height in these
  // colours; the others are copied or converted, or left out with a note in the log.
  // durationMicroseconds: of what is converted, for the frame count's estimate.
  bool MakeStreams(const AVFormatContext& input, const AVCodecContext& decoder,
                   int videoStreamIndex, int width, int height, const ColourDescription& colours,
                   std::int64_t durationMicroseconds);
  // The tags the camera wrote about the clip.
  void CarryMetadata(const AVFormatContext& input);
  void DumpFormat() const;
  // An existing file is overwritten.
  bool OpenFile();
  // The muxer may change the output streams' time bases here; every rescaling
  // afterwards uses them as they are now.
  // indexFirst: the MP4's index written before its media (a video that no metadata
  // step rewrites afterwards), so that it plays while it downloads.
  bool WriteHeader(bool indexFirst = false);
  bool MakeEncoderFrames();
  // For pictures whose rows outside placement are black; fills the encoder frames'
  // black bands.
  bool MakeYuvScaler(const cv::Rect& placement);

  // What the frame loop does with a packet of this input stream.
  StreamRole RoleOf(int inputIndex) const;
  // The converted pictures' timestamps are counted from this one (of the input video
  // stream), so that a trimmed output starts at its start.
  void CountTimeFrom(std::int64_t videoTimestamp) { timing_.CountFrom(videoTimestamp); }

  // The frame loop, reading side. shownPath: the output as the user knows it.
  void Start(const std::string& shownPath);
  // Converted to YUV into a free encoder frame, timed from source and queued.
  void QueuePicture(const cv::Mat& unwarped, const AVFrame& source);
  // Copied unchanged but for the timing, converted from the input stream's time base
  // into the output stream's; the packet is left blank.
  void QueueCopiedPacket(AVPacket& packet, AVRational inputTimeBase);
  // For a stream that is converted; the packet is left blank.
  void QueueConvertedPacket(AVPacket& packet);
  void QueueDrain();
  // A failed frame (message: what to show, or null). While the writing thread runs it
  // is queued, so that it is counted and shown in its place and dropped once the
  // output has halted; before that it is shown and counted at once.
  void FailFrame(const char* message, FailureSide side);
  // What the writing thread has left to show, oldest first.
  std::vector<std::string> TakeMessages();
  // The output cannot go on: reading should end.
  bool Halted() const;
  // Ends the writing thread once it has written what was queued; returns what it
  // left to show. Failures after this are shown and counted at once.
  std::vector<std::string> Finish();

  // Tells why when the system refused the write, unless a write has told it already.
  bool WriteTrailer(const std::string& shownPath);

  const FrameFailures& failures() const { return failures_; }

 private:
  bool MakeVideoStream(const AVStream& stream, const AVCodecContext& decoder, int width, int height,
                       std::int64_t durationMicroseconds);
  // The plan's encoder part for the canvas, within the memory where the request has
  // a machine share (the plan then told). False when the conversion is refused.
  bool PlanEncoderThreads(int width, int height);
  bool MakeCopiedStream(const AVStream& stream);
  // False when the conversion cannot be set up; the stream is then left out.
  bool MakeConvertedStream(const AVStream& stream, StreamRole role);
  void LeaveOut(int index, const std::string& kind);
  bool GlobalHeader() const { return (muxer_->oformat->flags & AVFMT_GLOBALHEADER) != 0; }

  ConversionContext& context_;
  const EncoderChoice encoderChoice_;
  ThreadPlan threads_;
  EncoderThreads encoderThreads_;  // as planned for the canvas
  std::string path_;
  int videoStreamIndex_ = -1;
  ColourDescription colours_;  // of the encoded pictures
  // By input stream index.
  std::vector<StreamRole> roles_;
  std::vector<int> outputIndexOf_;
  PictureTiming timing_;
  // The output streams' time bases once the header is written, for both threads.
  std::vector<AVRational> outputTimeBases_;
  FrameFailures failures_;
  bool coverCopied_ = false;
  // A write failed for the system's reason and that has been told.
  bool writeFailureTold_ = false;
  // Tags that an MP4 keeps only as metadata keys (make, model, ...).
  bool needsMetadataKeys_ = false;

  // Made in this order, freed in the reverse one: the thread ends first, the file
  // is closed last.
  FormatOutput muxer_;
  CodecContext encoder_;
  std::vector<std::unique_ptr<StreamConversion>> conversions_;  // by input stream index
  std::vector<Frame> encoderFrames_;                            // handed to the writer by Start()
  FramesWithBands framesWithBands_;                             // the reading side's
  YuvConversion toYuv_;
  std::unique_ptr<OutputWriter> writer_;
};

}  // namespace vistorb
