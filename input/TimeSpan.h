// SPDX-License-Identifier: GPL-3.0-or-later
// The part of the input a conversion converts (InputChoice's start and duration), in
// the input's own timestamps: where reading begins, which pictures and packets lie
// inside, how their timestamps move so that the output starts at the start, and when
// reading may end. Seconds count from the converted video stream's first timestamp.
// A span of the whole input keeps every packet and timestamp as it is.
//
// Threads: the conversion's reading side only.
#pragma once

#include <cstdint>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include "common/TranscodeOptions.h"

namespace vistorb {

class TimeSpan {
 public:
  enum class Place { Before, Inside, After };

  // The whole input.
  TimeSpan() = default;
  // The choice's span of the open input; video: its converted stream.
  TimeSpan(const InputChoice& choice, const AVStream& video);

  bool Whole() const { return !hasStart_ && !hasEnd_; }
  bool HasStart() const { return hasStart_; }
  // Where the span starts on the input's clock (AV_TIME_BASE units): the start asked,
  // else the video stream's first timestamp.
  std::int64_t StartMicroseconds() const { return startMicroseconds_; }
  // The start in a stream's time base (0 when the span has none), rounded up, so
  // that nothing before the start counts as at it.
  std::int64_t StartIn(AVRational timeBase) const;
  // The span's length in microseconds, for the input's duration (AV_NOPTS_VALUE
  // when that is not known and the span does not say).
  std::int64_t DurationMicroseconds(std::int64_t inputDuration) const;

  // A timestamp's seconds from the video stream's first one, as the start counts them.
  double SecondsOf(std::int64_t timestamp, AVRational timeBase) const;

  // Timestamps without a value lie inside.
  Place PlaceOf(std::int64_t timestamp, AVRational timeBase) const;
  // By its presentation time, else its decoding time.
  Place PlaceOf(const AVPacket& packet, AVRational timeBase) const;
  // The packet's timestamps counted from the start.
  void MoveToStart(AVPacket& packet, AVRational timeBase) const;

  // Whether a packet of a stream that is not decoded here belongs to the output:
  // inside the span and, for a stream of pictures that depend on one another (a
  // copied video), as the first of its stream after a start, a key packet. Other
  // streams' packets stand alone, whatever their demuxer flags. One after the end
  // counts as the stream reached.
  bool Keeps(const AVPacket& packet, AVRational timeBase, bool startsOnKeyPacket);

  // The end of reading: the streams whose end is waited for (their input indices),
  // each reached once one of its pictures or packets lies after the end. Reading may
  // end when each is reached, or when anything lies kLeewaySeconds after the end
  // (a stream that has ended brings nothing more). Never for a span without an end.
  void AwaitEndOf(std::vector<int> streamIndices);
  void Reached(int streamIndex, std::int64_t timestamp, AVRational timeBase);
  bool EveryStreamEnded() const;

  // How far reading goes past the end for streams that are not there yet: more than
  // any container interleaves its streams.
  static constexpr double kLeewaySeconds = 10.0;

 private:
  bool hasStart_ = false;
  bool hasEnd_ = false;
  std::int64_t originMicroseconds_ = 0;  // AV_TIME_BASE units, on the input's clock
  std::int64_t startMicroseconds_ = 0;
  std::int64_t endMicroseconds_ = 0;
  std::vector<int> awaited_;
  std::vector<bool> started_;  // by stream index: a packet has been kept
  bool farPastTheEnd_ = false;
};

}  // namespace vistorb
