// SPDX-License-Identifier: GPL-3.0-or-later
#include "input/TimeSpan.h"

#include <algorithm>
#include <cmath>
#include <utility>

extern "C" {
#include <libavutil/mathematics.h>
}

namespace vistorb {
namespace {

std::int64_t Microseconds(double seconds) { return std::llround(seconds * AV_TIME_BASE); }

}  // namespace

TimeSpan::TimeSpan(const InputChoice& choice, const AVStream& video) {
  originMicroseconds_ = video.start_time == AV_NOPTS_VALUE
                            ? 0
                            : av_rescale_q(video.start_time, video.time_base, AV_TIME_BASE_Q);
  hasStart_ = choice.startSeconds > 0.0;
  hasEnd_ = choice.durationSeconds > 0.0;
  startMicroseconds_ = originMicroseconds_ + (hasStart_ ? Microseconds(choice.startSeconds) : 0);
  endMicroseconds_ = startMicroseconds_ + (hasEnd_ ? Microseconds(choice.durationSeconds) : 0);
}

std::int64_t TimeSpan::StartIn(AVRational timeBase) const {
  if (!hasStart_) return 0;
  return av_rescale_q_rnd(startMicroseconds_, AV_TIME_BASE_Q, timeBase, AV_ROUND_UP);
}

std::int64_t TimeSpan::DurationMicroseconds(std::int64_t inputDuration) const {
  if (Whole()) return inputDuration;
  const std::int64_t skipped = startMicroseconds_ - originMicroseconds_;
  const std::int64_t rest = inputDuration == AV_NOPTS_VALUE
                                ? AV_NOPTS_VALUE
                                : std::max<std::int64_t>(0, inputDuration - skipped);
  if (!hasEnd_) return rest;
  const std::int64_t asked = endMicroseconds_ - startMicroseconds_;
  return rest == AV_NOPTS_VALUE ? asked : std::min(asked, rest);
}

double TimeSpan::SecondsOf(std::int64_t timestamp, AVRational timeBase) const {
  const std::int64_t microseconds =
      av_rescale_q(timestamp, timeBase, AV_TIME_BASE_Q) - originMicroseconds_;
  return static_cast<double>(microseconds) / AV_TIME_BASE;
}

TimeSpan::Place TimeSpan::PlaceOf(std::int64_t timestamp, AVRational timeBase) const {
  if (timestamp == AV_NOPTS_VALUE) return Place::Inside;
  if (hasStart_ && timestamp < StartIn(timeBase)) return Place::Before;
  if (hasEnd_ &&
      timestamp >= av_rescale_q_rnd(endMicroseconds_, AV_TIME_BASE_Q, timeBase, AV_ROUND_UP)) {
    return Place::After;
  }
  return Place::Inside;
}

TimeSpan::Place TimeSpan::PlaceOf(const AVPacket& packet, AVRational timeBase) const {
  return PlaceOf(packet.pts != AV_NOPTS_VALUE ? packet.pts : packet.dts, timeBase);
}

void TimeSpan::MoveToStart(AVPacket& packet, AVRational timeBase) const {
  const std::int64_t start = StartIn(timeBase);
  if (start == 0) return;
  if (packet.pts != AV_NOPTS_VALUE) packet.pts -= start;
  if (packet.dts != AV_NOPTS_VALUE) packet.dts -= start;
}

bool TimeSpan::Keeps(const AVPacket& packet, AVRational timeBase, bool startsOnKeyPacket) {
  if (Whole()) return true;
  const Place place = PlaceOf(packet, timeBase);
  if (place == Place::After) {
    Reached(packet.stream_index, packet.pts != AV_NOPTS_VALUE ? packet.pts : packet.dts, timeBase);
  }
  if (place != Place::Inside) return false;
  if (!hasStart_ || !startsOnKeyPacket || packet.stream_index < 0) return true;
  const auto index = static_cast<std::size_t>(packet.stream_index);
  if (started_.size() <= index) started_.resize(index + 1, false);
  if (!started_[index] && (packet.flags & AV_PKT_FLAG_KEY) == 0) return false;
  started_[index] = true;
  return true;
}

void TimeSpan::AwaitEndOf(std::vector<int> streamIndices) { awaited_ = std::move(streamIndices); }

void TimeSpan::Reached(int streamIndex, std::int64_t timestamp, AVRational timeBase) {
  std::erase(awaited_, streamIndex);
  if (timestamp != AV_NOPTS_VALUE &&
      av_rescale_q(timestamp, timeBase, AV_TIME_BASE_Q) - endMicroseconds_ >=
          Microseconds(kLeewaySeconds)) {
    farPastTheEnd_ = true;
  }
}

bool TimeSpan::EveryStreamEnded() const { return hasEnd_ && (awaited_.empty() || farPastTheEnd_); }

}  // namespace vistorb
