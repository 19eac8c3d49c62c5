#include "transcode/OutputWriter.h"

#include <optional>
#include <utility>

extern "C" {
#include <libavutil/log.h>
}

#include "transcode/Messages.h"

namespace vistorb {

OutputWriter::OutputWriter(const ConversionContext& context, AVFormatContext& muxer,
                           AVCodecContext& encoder, int videoStreamIndex, std::vector<Frame> pool,
                           std::int32_t& failedFrames)
    : context_(context),
      muxer_(muxer),
      encoder_(encoder),
      videoStreamIndex_(videoStreamIndex),
      videoTimeBase_(muxer.streams[videoStreamIndex]->time_base),
      failedFrames_(failedFrames),
      queue_(context.stop(), std::move(pool)),
      thread_([this] { Run(); }) {}

void OutputWriter::Finish() {
  if (!thread_.joinable()) return;
  queue_.Close();
  thread_.join();
}

void OutputWriter::Run() {
  while (std::optional<OutputItem> item = queue_.Pop()) {
    if (!context_.Stopped() && !queue_.Halted()) WriteItem(*item);
    if (item->picture) queue_.ReturnFrame(std::move(item->picture));
  }
}

void OutputWriter::WriteItem(OutputItem& item) {
  switch (item.kind) {
    case OutputItem::Kind::Picture:
      pictureDurations_[item.picture->pts] = item.pictureDuration;
      Encode(item.picture.get());
      break;
    case OutputItem::Kind::CopiedPacket:
      WriteCopiedPacket(*item.packet);
      break;
    case OutputItem::Kind::Failure:
      if (item.message) queue_.LeaveMessage(item.message);
      ++failedFrames_;
      break;
    case OutputItem::Kind::Drain:
      Encode(nullptr);
      break;
  }
}

// A copied packet that cannot be written halts the output: nothing queued after it
// is written, counted or shown.
void OutputWriter::WriteCopiedPacket(AVPacket& packet) {
  if (av_interleaved_write_frame(&muxer_, &packet) < 0) {
    FailOutput(messages::kCopyWriteFailed);
    queue_.Halt();
  }
}

void OutputWriter::Encode(const AVFrame* frame) {
  const int sent = avcodec_send_frame(&encoder_, frame);
  if (sent < 0 && !(frame == nullptr && sent == AVERROR_EOF)) {
    FailOutput(messages::kEncodingFailed);
    return;
  }
  Packet encoded(av_packet_alloc());
  if (!encoded) {
    // What the encoder holds now may never reach the file: a failed frame all the same.
    av_log(nullptr, AV_LOG_ERROR, "Vistorb: no packet for the encoder's output\n");
    ++failedFrames_;
    return;
  }
  while (!context_.Stopped()) {
    const int received = avcodec_receive_packet(&encoder_, encoded.get());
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
  av_packet_rescale_ts(&packet, encoder_.time_base, videoTimeBase_);
  packet.stream_index = videoStreamIndex_;
  // The muxer takes the packet's payload and leaves it blank.
  if (av_interleaved_write_frame(&muxer_, &packet) < 0) {
    FailOutput(messages::kVideoWriteFailed);
  }
  av_packet_unref(&packet);
}

void OutputWriter::FailOutput(const char* message) {
  queue_.LeaveMessage(message);
  ++failedFrames_;
}

}  // namespace vistorb
