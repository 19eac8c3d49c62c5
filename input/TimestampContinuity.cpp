// SPDX-License-Identifier: GPL-3.0-or-later
#include "input/TimestampContinuity.h"

extern "C" {
#include <libavutil/mathematics.h>
}

namespace vistorb {
namespace {

void Shift(AVPacket& packet, std::int64_t ticks) {
  if (packet.pts != AV_NOPTS_VALUE) packet.pts += ticks;
  if (packet.dts != AV_NOPTS_VALUE) packet.dts += ticks;
}

}  // namespace

void TimestampContinuity::Prepare(const AVFormatContext& input) {
  active_ = (input.iformat->flags & AVFMT_TS_DISCONT) != 0;
  nextDts_.assign(input.nb_streams, AV_NOPTS_VALUE);
  lastDts_.assign(input.nb_streams, AV_NOPTS_VALUE);
}

void TimestampContinuity::Apply(AVPacket& packet, const AVStream& stream) {
  if (!active_) return;
  const auto index = static_cast<std::size_t>(packet.stream_index);
  // A stream that appeared after the start.
  if (index >= nextDts_.size()) {
    nextDts_.resize(index + 1, AV_NOPTS_VALUE);
    lastDts_.resize(index + 1, AV_NOPTS_VALUE);
  }
  const AVRational timeBase = stream.time_base;
  Shift(packet, av_rescale_q(offset_, AV_TIME_BASE_Q, timeBase));
  if (packet.dts == AV_NOPTS_VALUE) return;
  std::int64_t dts = av_rescale_q(packet.dts, timeBase, AV_TIME_BASE_Q);
  if (lastDts_[index] != AV_NOPTS_VALUE && dts < lastDts_[index]) {
    // The jump: from here on every stream follows on where this one left off.
    const std::int64_t jump = nextDts_[index] - dts;
    offset_ += jump;
    Shift(packet, av_rescale_q(jump, AV_TIME_BASE_Q, timeBase));
    dts += jump;
  }
  lastDts_[index] = dts;
  nextDts_[index] = dts + av_rescale_q(packet.duration, timeBase, AV_TIME_BASE_Q);
}

}  // namespace vistorb
