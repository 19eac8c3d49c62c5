// SPDX-License-Identifier: GPL-3.0-or-later
#include "output/OutputSide.h"

#include <utility>

extern "C" {
#include <libavutil/mathematics.h>
}

#include "common/Messages.h"
#include "input/FrameCountEstimate.h"
#include "output/AacAudio.h"
#include "output/ContainerTags.h"
#include "output/EncoderFrames.h"
#include "output/MovTextSubtitles.h"
#include "output/VideoEncoder.h"
#include "plan/PlanMessages.h"

namespace vistorb {

OutputSide::OutputSide(ConversionContext& context, const EncoderChoice& encoder,
                       const ThreadPlan& threads)
    : context_(context), encoderChoice_(encoder), threads_(threads) {}

bool OutputSide::MakeContext(const std::string& path) {
  path_ = path;
  AVFormatContext* output = nullptr;
  const int error = avformat_alloc_output_context2(&output, nullptr, nullptr, path_.c_str());
  if (error < 0 || !output) {
    context_.NoteSilentStop(messages::kNoOutputFormat, error < 0 ? error : AVERROR_MUXER_NOT_FOUND);
    return false;
  }
  muxer_.reset(output);
  muxer_->interrupt_callback = context_.interrupt();
  return true;
}

bool OutputSide::MakeStreams(const AVFormatContext& input, const AVCodecContext& decoder,
                             int videoStreamIndex, int width, int height,
                             const ColourDescription& colours, std::int64_t durationMicroseconds) {
  videoStreamIndex_ = videoStreamIndex;
  colours_ = colours;
  const std::vector<StreamChoice> plan = PlanStreams(input, videoStreamIndex, *muxer_->oformat);
  roles_.assign(plan.size(), StreamRole::LeaveOut);
  outputIndexOf_.assign(plan.size(), -1);
  conversions_.resize(plan.size());
  for (std::size_t index = 0; index < plan.size(); ++index) {
    const AVStream& stream = *input.streams[index];
    const StreamRole role = plan[index].role;
    bool made = true;
    switch (role) {
      case StreamRole::ConvertedVideo:
        if (!MakeVideoStream(stream, decoder, width, height, durationMicroseconds)) return false;
        break;
      case StreamRole::Copy:
        if (!MakeCopiedStream(stream)) return false;
        break;
      case StreamRole::EncodeAac:
      case StreamRole::ConvertToMovText:
        made = MakeConvertedStream(stream, role);
        break;
      case StreamRole::LeaveOut:
        made = false;
        break;
    }
    if (!made) {
      LeaveOut(static_cast<int>(index), plan[index].kind);
      continue;
    }
    roles_[index] = role;
    outputIndexOf_[index] = static_cast<int>(muxer_->nb_streams) - 1;
  }
  return true;
}

void OutputSide::LeaveOut(int index, const std::string& kind) {
  context_.Note(ConversionEvents::NoteLevel::Note, messages::StreamLeftOut(index, kind));
}

bool OutputSide::MakeVideoStream(const AVStream& stream, const AVCodecContext& decoder, int width,
                                 int height, std::int64_t durationMicroseconds) {
  const AVCodec* encoder = FindVideoEncoder(context_, encoderChoice_);
  if (!encoder) return false;
  AVStream* output = avformat_new_stream(muxer_.get(), encoder);
  if (!output) return false;
  output->time_base = stream.time_base;
  CarryStreamTags(stream, *output, true);
  context_.progress().Expect(EstimateFrameCount(stream.r_frame_rate, durationMicroseconds));
  timing_.SetFrameRate(stream.r_frame_rate, stream.time_base);
  if (!PlanEncoderThreads(width, height)) return false;
  encoder_ = OpenVideoEncoder(context_, *encoder, encoderChoice_, encoderThreads_,
                              {.stream = stream,
                               .decoder = decoder,
                               .width = width,
                               .height = height,
                               .globalHeader = GlobalHeader(),
                               .colours = colours_});
  if (!encoder_) return false;
  if (avcodec_parameters_from_context(output->codecpar, encoder_.get()) < 0) return false;
  // The sample entry that Apple's players, too, take for HEVC in MP4.
  if (encoderChoice_.codec == EncoderChoice::Codec::Hevc) {
    output->codecpar->codec_tag = MKTAG('h', 'v', 'c', '1');
  }
  return true;
}

bool OutputSide::PlanEncoderThreads(int width, int height) {
  const EncoderThreadPlan planned =
      vistorb::PlanEncoderThreads(threads_, encoderChoice_, width, height);
  encoderThreads_ = planned.threads;
  if (!planned.memory) return true;
  const EncoderMemoryPlan& plan = *planned.memory;
  const bool hevc = encoderChoice_.codec == EncoderChoice::Codec::Hevc;
  // The figures of the bound that decides: the address space under its limit, or
  // the memory.
  const std::string needed =
      GigabytesText(plan.addressSpaceDecides ? plan.neededAddressSpaceBytes : plan.neededBytes);
  const std::int64_t usableBytes =
      plan.addressSpaceDecides ? plan.usableAddressSpaceBytes : plan.usableBytes;
  const std::string usable =
      usableBytes >= 0 ? GigabytesText(usableBytes) : messages::kMemoryNotKnown;
  switch (plan.verdict) {
    case EncoderMemoryPlan::Verdict::Refused:
      context_.Report(messages::EncoderMemoryRefused(needed, usable, width, height));
      return false;
    case EncoderMemoryPlan::Verdict::DoesNotFit:
      context_.Note(ConversionEvents::NoteLevel::Note,
                    messages::EncoderThreadsDoNotFit(plan.threads, needed, usable));
      break;
    case EncoderMemoryPlan::Verdict::Fits:
      break;
  }
  std::string planText = messages::EncoderPlan(
      plan.threads, plan.frameThreads, hevc, width, height, GigabytesText(plan.neededBytes),
      plan.usableBytes >= 0 ? GigabytesText(plan.usableBytes) : messages::kMemoryNotKnown);
  if (plan.usableAddressSpaceBytes >= 0) {
    planText += messages::AddressSpacePlan(GigabytesText(plan.neededAddressSpaceBytes),
                                           GigabytesText(plan.usableAddressSpaceBytes));
  }
  context_.Note(ConversionEvents::NoteLevel::Detail, planText);
  context_.Note(ConversionEvents::NoteLevel::Detail, messages::ThreadPlanText(threads_));
  return true;
}

bool OutputSide::MakeCopiedStream(const AVStream& stream) {
  AVStream* output = avformat_new_stream(muxer_.get(), nullptr);
  if (!output) return false;
  if (avcodec_parameters_copy(output->codecpar, stream.codecpar) < 0) {
    context_.Report(messages::kCopyContextFailed);
    return false;
  }
  // The muxer chooses the tag for its container.
  output->codecpar->codec_tag = 0;
  output->time_base = stream.time_base;
  // A cover stays a cover: the muxer stores its one picture as the file's artwork.
  output->disposition |= stream.disposition & AV_DISPOSITION_ATTACHED_PIC;
  if (stream.disposition & AV_DISPOSITION_ATTACHED_PIC) coverCopied_ = true;
  CarryStreamTags(stream, *output, false);
  return true;
}

bool OutputSide::MakeConvertedStream(const AVStream& stream, StreamRole role) {
  std::unique_ptr<StreamConversion> conversion;
  if (role == StreamRole::EncodeAac) {
    auto audio = std::make_unique<AacAudio>();
    if (!audio->Open(stream, GlobalHeader())) return false;
    conversion = std::move(audio);
  } else {
    auto subtitles = std::make_unique<MovTextSubtitles>();
    if (!subtitles->Open(stream)) return false;
    conversion = std::move(subtitles);
  }
  AVStream* output = avformat_new_stream(muxer_.get(), nullptr);
  if (!output || !conversion->Describe(*output)) return false;
  CarryStreamTags(stream, *output, false);
  conversions_[static_cast<std::size_t>(stream.index)] = std::move(conversion);
  return true;
}

void OutputSide::CarryMetadata(const AVFormatContext& input) {
  needsMetadataKeys_ = CarryClipTags(input.metadata, &muxer_->metadata);
}

void OutputSide::DumpFormat() const { av_dump_format(muxer_.get(), 0, path_.c_str(), 1); }

bool OutputSide::OpenFile() {
  if (muxer_->oformat->flags & AVFMT_NOFILE) return true;
  if (avio_open2(&muxer_->pb, path_.c_str(), AVIO_FLAG_WRITE, &context_.interrupt(), nullptr) < 0) {
    context_.Report(messages::kCouldNotOpenOutput);
    return false;
  }
  return true;
}

bool OutputSide::WriteHeader(bool indexFirst) {
  // Tags such as make and model have no place of their own in an MP4; the MP4 and MOV
  // writers keep every tag as a metadata key with this flag (other writers ignore it),
  // but then write no cover: the cover wins.
  AVDictionary* options = nullptr;
  if (needsMetadataKeys_ && !coverCopied_) {
    av_dict_set(&options, "movflags", "use_metadata_tags", 0);
  } else if (needsMetadataKeys_) {
    context_.Note(ConversionEvents::NoteLevel::Detail,
                  "make and model left out: the MP4 keeps them only without a cover");
  }
  if (indexFirst) av_dict_set(&options, "movflags", "+faststart", AV_DICT_APPEND);
  const int written = avformat_write_header(muxer_.get(), &options);
  av_dict_free(&options);
  if (written < 0) {
    context_.Report(messages::kHeaderFailed);
    return false;
  }
  return true;
}

bool OutputSide::MakeEncoderFrames() {
  encoderFrames_ = vistorb::MakeEncoderFrames(*encoder_, encoderThreads_.pooledFrames);
  if (encoderFrames_.empty()) {
    context_.Report(messages::kNoRawPictureBuffer);
    return false;
  }
  return true;
}

bool OutputSide::MakeYuvScaler(const cv::Rect& placement) {
  if (!toYuv_.Make(encoder_->width, encoder_->height, placement.y, placement.height,
                   colours_.matrix, threads_.yuvBands)) {
    return false;
  }
  // One frame now, so that a lack of memory ends the conversion before its loop.
  if (!framesWithBands_.Fill(*encoderFrames_.back(), toYuv_)) {
    context_.Report(messages::kNoRawPictureBuffer);
    return false;
  }
  return true;
}

StreamRole OutputSide::RoleOf(int inputIndex) const {
  // A stream that appeared after the header has no output stream.
  if (inputIndex < 0 || static_cast<std::size_t>(inputIndex) >= roles_.size()) {
    return StreamRole::LeaveOut;
  }
  return roles_[static_cast<std::size_t>(inputIndex)];
}

void OutputSide::Start(const std::string& shownPath) {
  for (unsigned index = 0; index < muxer_->nb_streams; ++index) {
    outputTimeBases_.push_back(muxer_->streams[index]->time_base);
  }
  OutputTargets targets{.muxer = *muxer_,
                        .encoder = *encoder_,
                        .videoStream = outputIndexOf_[static_cast<std::size_t>(videoStreamIndex_)],
                        .outputIndexOf = outputIndexOf_,
                        .conversions = {},
                        .timeBases = outputTimeBases_,
                        .shownPath = shownPath,
                        .writeFailureTold = &writeFailureTold_};
  for (const auto& conversion : conversions_) targets.conversions.push_back(conversion.get());
  writer_ = std::make_unique<OutputWriter>(context_, std::move(targets), std::move(encoderFrames_),
                                           failures_);
  encoderFrames_.clear();
}

void OutputSide::QueuePicture(const cv::Mat& unwarped, const AVFrame& source) {
  OutputQueue& queue = writer_->queue();
  Frame frame = queue.TakeFreeFrame();
  if (!frame) return;  // stopped or halted
  if (av_frame_make_writable(frame.get()) < 0) {
    queue.ReturnFrame(std::move(frame));
    FailFrame(messages::kEncodingFailed, FailureSide::Output);
    return;
  }
  if (!framesWithBands_.Fill(*frame, toYuv_)) {
    queue.ReturnFrame(std::move(frame));
    FailFrame(messages::kNoRawPictureBuffer, FailureSide::Output);
    return;
  }
  toYuv_.ConvertPlacement(unwarped.data, static_cast<int>(unwarped.step[0]), *frame);
  frame->pts = timing_.Timestamp(source);
  OutputItem item{.kind = OutputItem::Kind::Picture};
  item.pictureDuration = timing_.Duration(source);
  item.picture = std::move(frame);
  queue.Push(std::move(item));
}

void OutputSide::QueueCopiedPacket(AVPacket& packet, AVRational inputTimeBase) {
  const int output = outputIndexOf_[static_cast<std::size_t>(packet.stream_index)];
  const AVRational to = outputTimeBases_[static_cast<std::size_t>(output)];
  const auto rounding = static_cast<AVRounding>(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX);
  // A cover's one picture comes without a time; the muxer would warn on every such
  // clip as it made one up.
  if (packet.pts == AV_NOPTS_VALUE && packet.dts == AV_NOPTS_VALUE &&
      (muxer_->streams[output]->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0) {
    packet.pts = 0;
    packet.dts = 0;
  }
  packet.pts = av_rescale_q_rnd(packet.pts, inputTimeBase, to, rounding);
  packet.dts = av_rescale_q_rnd(packet.dts, inputTimeBase, to, rounding);
  packet.duration = av_rescale_q(packet.duration, inputTimeBase, to);
  packet.pos = -1;
  packet.stream_index = output;
  OutputItem item{.kind = OutputItem::Kind::CopiedPacket};
  item.packet.reset(av_packet_alloc());
  if (!item.packet) {
    // Not written, so not silently lost either.
    FailFrame(messages::kCopyWriteFailed, FailureSide::Output);
    return;
  }
  av_packet_move_ref(item.packet.get(), &packet);
  writer_->queue().Push(std::move(item));
}

void OutputSide::QueueConvertedPacket(AVPacket& packet) {
  OutputItem item{.kind = OutputItem::Kind::ConvertedPacket};
  item.packet.reset(av_packet_alloc());
  if (!item.packet) {
    FailFrame(nullptr, FailureSide::Output);
    return;
  }
  av_packet_move_ref(item.packet.get(), &packet);
  writer_->queue().Push(std::move(item));
}

void OutputSide::QueueDrain() { writer_->queue().Push({.kind = OutputItem::Kind::Drain}); }

void OutputSide::FailFrame(const char* message, FailureSide side) {
  if (writer_) {
    writer_->queue().Push({.kind = OutputItem::Kind::Failure, .message = message, .side = side});
    return;
  }
  if (message) context_.Report(message);
  failures_.Count(side);
}

std::vector<std::string> OutputSide::TakeMessages() {
  return writer_ ? writer_->queue().TakeMessages() : std::vector<std::string>{};
}

bool OutputSide::Halted() const { return writer_ && writer_->queue().Halted(); }

std::vector<std::string> OutputSide::Finish() {
  if (!writer_) return {};
  writer_->Finish();
  std::vector<std::string> messages = writer_->queue().TakeMessages();
  writer_.reset();
  return messages;
}

bool OutputSide::WriteTrailer(const std::string& shownPath) {
  int error = av_write_trailer(muxer_.get());
  // The file is closed here, not at teardown, so that what its close reports (the
  // last buffered bytes that did not fit) fails the conversion too.
  if (muxer_->pb && !(muxer_->oformat->flags & AVFMT_NOFILE)) {
    const int closed = avio_closep(&muxer_->pb);
    if (error >= 0) error = closed;
  }
  if (error >= 0) return true;
  // Told once: a write that failed before has said why already. FFmpeg's own
  // failures are told with its text, never left silent.
  if (!writeFailureTold_) {
    const std::string reason = messages::SystemReason(error);
    context_.Report(
        messages::CannotBeWritten(shownPath, reason.empty() ? ErrorText(error) : reason));
    writeFailureTold_ = true;
  }
  return false;
}

}  // namespace vistorb
