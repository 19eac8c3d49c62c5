// SPDX-License-Identifier: GPL-3.0-or-later
// The output side's own thread during the frame loop: takes what the reading side
// queued, in reading order, encodes the pictures, converts the streams that need it
// and writes every packet to the multiplexer. Failures are counted here and their
// messages left in the queue for the reading side to show.
//
// Threads: made and destroyed on the reading side (the job's worker thread); the
// encoder, the multiplexer, the stream conversions and the failure count belong to
// the writing thread from construction until Finish() returns.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "common/ConversionContext.h"
#include "common/FfmpegPtr.h"
#include "common/FrameFailures.h"
#include "output/OutputQueue.h"
#include "output/StreamConversion.h"

namespace vistorb {

// Where the writing thread writes, set up before the header and fixed from then on.
struct OutputTargets {
  AVFormatContext& muxer;
  AVCodecContext& encoder;
  int videoStream;  // the output index of the converted video
  // By input stream index: the output stream (-1: none) and, for a stream that is
  // converted, its conversion (borrowed).
  std::vector<int> outputIndexOf;
  std::vector<StreamConversion*> conversions;
  // The output streams' time bases once the header is written.
  std::vector<AVRational> timeBases;
  // The output as the user knows it, for a write that fails for the system's reason.
  std::string shownPath;
  // Set by the writing thread once it has told such a failure; read after Finish().
  bool* writeFailureTold = nullptr;
};

class OutputWriter {
 public:
  // Starts the thread. pool: the encoder frames; failures: the conversion's count.
  OutputWriter(const ConversionContext& context, OutputTargets targets, std::vector<Frame> pool,
               FrameFailures& failures);
  OutputWriter(const OutputWriter&) = delete;
  OutputWriter& operator=(const OutputWriter&) = delete;
  ~OutputWriter() { Finish(); }

  OutputQueue& queue() { return queue_; }
  const OutputQueue& queue() const { return queue_; }
  // No item follows: the thread writes what is queued (unless stopped or halted) and
  // ends. Returns once it has ended.
  void Finish();

 private:
  // Takes the items in order until the queue is closed and empty; after a stop or a
  // halt, only returns their frames.
  void Run();
  void WriteItemOrHalt(OutputItem& item);
  void WriteItem(OutputItem& item);
  // A packet of a copied or converted stream; false when the output halted.
  bool WriteStreamPacket(AVPacket& packet);
  void ConvertPacket(const AVPacket* packet, int inputIndex);
  // Sends one frame (null: drains the encoder) and writes every packet it returns.
  void Encode(const AVFrame* frame);
  void WriteEncodedPacket(AVPacket& packet);
  void FailOutput(const char* message);
  // A write the multiplexer refused: a system's reason is told once and halts the
  // output (a full disk takes no more); FFmpeg's own failures show message.
  void FailWrite(int error, const char* message);

  const ConversionContext& context_;
  const OutputTargets targets_;
  FrameFailures& failures_;
  // Durations of the pictures in the encoder, by timestamp: the encoder returns none,
  // and the muxer needs the last picture's to keep it.
  std::map<std::int64_t, std::int64_t> pictureDurations_;
  OutputQueue queue_;
  // Last, so that it starts once everything it uses exists.
  std::jthread thread_;
};

}  // namespace vistorb
