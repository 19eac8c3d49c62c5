// SPDX-License-Identifier: GPL-3.0-or-later
#include "output/OutputWriter.h"

#include <exception>
#include <optional>
#include <utility>

extern "C" {
#include <libavutil/log.h>
}

#include "common/Messages.h"

namespace vistorb {

OutputWriter::OutputWriter(const ConversionContext& context, OutputTargets targets,
                           std::vector<Frame> pool, FrameFailures& failures)
    : context_(context),
      targets_(std::move(targets)),
      failures_(failures),
      queue_(context.stop(), std::move(pool)),
      thread_([this] { Run(); }) {}

void OutputWriter::Finish() {
  if (!thread_.joinable()) return;
  queue_.Close();
  thread_.join();
}

void OutputWriter::Run() {
  while (std::optional<OutputItem> item = queue_.Pop()) {
    if (!context_.Stopped() && !queue_.Halted()) WriteItemOrHalt(*item);
    if (item->picture) queue_.ReturnFrame(std::move(item->picture));
  }
}

// The job's boundary for exceptions is on the worker thread, not on this one: what
// is thrown here (memory running out, say) ends the output as a failure of the
// output side, and the conversion fails as any failed write does.
void OutputWriter::WriteItemOrHalt(OutputItem& item) {
  try {
    WriteItem(item);
  } catch (const std::exception& error) {
    av_log(nullptr, AV_LOG_ERROR, "Vistorb: the output stopped: %s\n", error.what());
    failures_.Count(FailureSide::Output);
    queue_.Halt();
  } catch (...) {
    av_log(nullptr, AV_LOG_ERROR, "Vistorb: the output stopped: an exception of unknown type\n");
    failures_.Count(FailureSide::Output);
    queue_.Halt();
  }
}

void OutputWriter::WriteItem(OutputItem& item) {
  switch (item.kind) {
    case OutputItem::Kind::Picture:
      pictureDurations_[item.picture->pts] = item.pictureDuration;
      Encode(item.picture.get());
      break;
    case OutputItem::Kind::CopiedPacket:
      WriteStreamPacket(*item.packet);
      break;
    case OutputItem::Kind::ConvertedPacket:
      ConvertPacket(item.packet.get(), item.packet->stream_index);
      break;
    case OutputItem::Kind::Failure:
      if (item.message) queue_.LeaveMessage(item.message);
      failures_.Count(item.side);
      break;
    case OutputItem::Kind::Drain:
      Encode(nullptr);
      for (std::size_t index = 0; index < targets_.conversions.size(); ++index) {
        if (targets_.conversions[index]) ConvertPacket(nullptr, static_cast<int>(index));
      }
      break;
  }
}

// A packet that cannot be written halts the output: nothing queued after it is
// written, counted or shown.
bool OutputWriter::WriteStreamPacket(AVPacket& packet) {
  if (const int error = av_interleaved_write_frame(&targets_.muxer, &packet); error < 0) {
    FailWrite(error, messages::kCopyWriteFailed);
    queue_.Halt();
    return false;
  }
  return true;
}

void OutputWriter::ConvertPacket(const AVPacket* packet, int inputIndex) {
  StreamConversion& conversion = *targets_.conversions[static_cast<std::size_t>(inputIndex)];
  const int output = targets_.outputIndexOf[static_cast<std::size_t>(inputIndex)];
  const AVRational timeBase = targets_.timeBases[static_cast<std::size_t>(output)];
  conversion.Convert(
      packet,
      [&](AVPacket& converted) {
        av_packet_rescale_ts(&converted, conversion.timeBase(), timeBase);
        converted.stream_index = output;
        converted.pos = -1;
        return !queue_.Halted() && WriteStreamPacket(converted);
      },
      failures_);
}

void OutputWriter::Encode(const AVFrame* frame) {
  const int sent = avcodec_send_frame(&targets_.encoder, frame);
  if (sent < 0 && !(frame == nullptr && sent == AVERROR_EOF)) {
    FailOutput(messages::kEncodingFailed);
    return;
  }
  Packet encoded(av_packet_alloc());
  if (!encoded) {
    // What the encoder holds now may never reach the file: a failed frame all the same.
    av_log(nullptr, AV_LOG_ERROR, "Vistorb: no packet for the encoder's output\n");
    failures_.Count(FailureSide::Output);
    return;
  }
  while (!context_.Stopped()) {
    const int received = avcodec_receive_packet(&targets_.encoder, encoded.get());
    if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return;
    if (received < 0) {
      FailOutput(messages::kEncodingFailed);
      return;
    }
    WriteEncodedPacket(*encoded);
  }
}

// The encoder's timestamps are the pictures' own; the key-frame flag stays.
void OutputWriter::WriteEncodedPacket(AVPacket& packet) {
  if (const auto duration = pictureDurations_.find(packet.pts);
      duration != pictureDurations_.end()) {
    if (packet.duration <= 0) packet.duration = duration->second;
    pictureDurations_.erase(duration);
  }
  const int stream = targets_.videoStream;
  av_packet_rescale_ts(&packet, targets_.encoder.time_base,
                       targets_.timeBases[static_cast<std::size_t>(stream)]);
  packet.stream_index = stream;
  // The muxer takes the packet's payload and leaves it blank.
  if (const int error = av_interleaved_write_frame(&targets_.muxer, &packet); error < 0) {
    FailWrite(error, messages::kVideoWriteFailed);
  }
  av_packet_unref(&packet);
}

void OutputWriter::FailOutput(const char* message) {
  queue_.LeaveMessage(message);
  failures_.Count(FailureSide::Output);
}

void OutputWriter::FailWrite(int error, const char* message) {
  const std::string reason = messages::SystemReason(error);
  if (reason.empty()) {
    FailOutput(message);
    return;
  }
  if (targets_.writeFailureTold != nullptr && !*targets_.writeFailureTold) {
    queue_.LeaveMessage(messages::CannotBeWritten(targets_.shownPath, reason));
    *targets_.writeFailureTold = true;
  }
  failures_.Count(FailureSide::Output);
  queue_.Halt();
}

}  // namespace vistorb
