// SPDX-License-Identifier: GPL-3.0-or-later
#include "transcode/OutputSide.h"

#include <algorithm>
#include <cstring>
#include <utility>

extern "C" {
#include <libavutil/mathematics.h>
#include <libavutil/opt.h>
}

#include "transcode/AacAudio.h"
#include "transcode/FrameCountEstimate.h"
#include "transcode/Messages.h"
#include "transcode/MovTextSubtitles.h"

namespace vistorb {
namespace {

// Beyond this many encoder threads, more frames in the pool only take memory (the
// encoder copies each picture as it takes it): at 1080p, 4 frames or 10 convert as
// fast, and each frame takes 8 MB.
constexpr int kMostPooledEncoderThreads = 2;

// Tags with a place of their own in an MP4.
bool HasItsOwnBox(const char* key) {
  static constexpr const char* kOwnBoxes[] = {"creation_time", "title", "comment", "location"};
  for (const char* own : kOwnBoxes) {
    if (std::strcmp(key, own) == 0) return true;
  }
  return false;
}

// What the camera wrote about the clip and what libraries sort and show it by.
bool IsCarriedTag(const char* key) {
  static constexpr const char* kCarried[] = {"creation_time", "title", "comment",
                                             "location",      "make",  "model"};
  for (const char* carried : kCarried) {
    if (std::strcmp(key, carried) == 0) return true;
  }
  // Phones write their own keys (make, model, location, creation date).
  return std::strncmp(key, "com.apple.quicktime.", 20) == 0;
}

void CopyTag(const AVDictionary* from, AVDictionary** to, const char* key) {
  if (const AVDictionaryEntry* entry = av_dict_get(from, key, nullptr, 0)) {
    av_dict_set(to, key, entry->value, 0);
  }
}

}  // namespace

OutputSide::OutputSide(ConversionContext& context, const TranscodeOptions& options)
    : context_(context), options_(options) {}

bool OutputSide::MakeContext(const std::string& path) {
  path_ = path;
  AVFormatContext* output = nullptr;
  const int error = avformat_alloc_output_context2(&output, nullptr, nullptr, path_.c_str());
  if (error < 0 || !output) {
    LogSilentStop("no output format for " + path_, error < 0 ? error : AVERROR_MUXER_NOT_FOUND);
    return false;
  }
  muxer_.reset(output);
  muxer_->interrupt_callback = context_.interrupt();
  return true;
}

bool OutputSide::MakeStreams(const AVFormatContext& input, const AVCodecContext& decoder,
                             int videoStreamIndex, int width, int height) {
  videoStreamIndex_ = videoStreamIndex;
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
        if (!MakeVideoStream(input, stream, decoder, width, height)) return false;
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
  context_.window().Log(WindowServices::LogLevel::Note, messages::StreamLeftOut(index, kind));
}

bool OutputSide::MakeVideoStream(const AVFormatContext& input, const AVStream& stream,
                                 const AVCodecContext& decoder, int width, int height) {
  const bool hevc = options_.encoder.codec == EncoderChoice::Codec::Hevc;
  const AVCodec* encoder =
      hevc ? avcodec_find_encoder_by_name("libx265") : avcodec_find_encoder(AV_CODEC_ID_H264);
  if (hevc && !encoder) encoder = avcodec_find_encoder(AV_CODEC_ID_HEVC);
  if (!encoder) {
    context_.Report(hevc ? messages::kNoHevcEncoder : messages::kNoH264Encoder);
    return false;
  }
  AVStream* output = avformat_new_stream(muxer_.get(), encoder);
  if (!output) return false;
  output->time_base = stream.time_base;
  CarryStreamTags(stream, *output, true);
  context_.window().expectedFrameCount.store(
      EstimateFrameCount(stream.r_frame_rate, input.duration), std::memory_order_relaxed);
  timing_.SetFrameRate(stream.r_frame_rate, stream.time_base);
  if (!OpenVideoEncoder(*encoder, stream, decoder, width, height)) return false;
  if (avcodec_parameters_from_context(output->codecpar, encoder_.get()) < 0) return false;
  // The sample entry that Apple's players, too, take for HEVC in MP4.
  if (hevc) output->codecpar->codec_tag = MKTAG('h', 'v', 'c', '1');
  return true;
}

bool OutputSide::OpenVideoEncoder(const AVCodec& encoder, const AVStream& stream,
                                  const AVCodecContext& decoder, int width, int height) {
  // The context is made for the encoder and keeps its codec, whatever the input's.
  encoder_.reset(avcodec_alloc_context3(&encoder));
  if (!encoder_) return false;
  AVCodecContext& context = *encoder_;
  context.width = width;
  context.height = height;
  context.pix_fmt = AV_PIX_FMT_YUV420P;
  // The pictures' own timestamps are in the stream's time base and go through as they are.
  context.time_base = stream.time_base;
  // The frame rate, not the time base, sets the stream's level.
  const AVRational average = stream.avg_frame_rate;
  context.framerate = average.num > 0 && average.den > 0 ? average : stream.r_frame_rate;
  context.bit_rate = decoder.bit_rate;
  context.gop_size = decoder.gop_size;
  context.max_b_frames = decoder.max_b_frames;
  context.me_range = 32;
  context.qmin = 10;
  context.qmax = 30;
  context.max_qdiff = 4;
  context.qcompress = 0.0f;
  context.thread_count = options_.encoderThreads;
  if (GlobalHeader()) context.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (!ApplyEncoderChoice(context)) return false;

  const int opened = avcodec_open2(&context, &encoder, nullptr);
  if (opened < 0) {
    context_.Report(std::string(messages::kCouldNotOpenVideoCodec) + ErrorText(opened) + "\n");
    return false;
  }
  return true;
}

bool OutputSide::ApplyEncoderChoice(AVCodecContext& context) {
  const EncoderChoice& choice = options_.encoder;
  int result = 0;
  if (choice.codec == EncoderChoice::Codec::Hevc) {
    context.codec_id = AV_CODEC_ID_HEVC;
    // x265 refuses the window's qcompress of 0; this is its own default.
    context.qcompress = 0.6f;
    // x265 writes its log itself, not through FFmpeg's: it follows FFmpeg's level.
    const int logLevel = av_log_get_level();
    std::string parameters = logLevel >= AV_LOG_INFO      ? "log-level=info"
                             : logLevel >= AV_LOG_WARNING ? "log-level=warning"
                                                          : "log-level=error";
    // Nor does it take the thread count from the context: it would start a thread per
    // core, whatever the encoder threads asked for (and however many jobs run).
    if (context.thread_count > 0) parameters += ":pools=" + std::to_string(context.thread_count);
    result = av_opt_set(context.priv_data, "x265-params", parameters.c_str(), 0);
  }
  // The window's limits of its rate control (quantisers 10 to 30, no compression
  // of their curve) make way for the encoder's own when the user sets the rate or
  // the quality: under them every CRF above about 20 gives one file, and every bit
  // rate below what quantiser 30 needs gives that one.
  const auto useEncoderLimits = [&context] {
    context.qmin = -1;
    context.qmax = -1;
    context.max_qdiff = -1;
    context.qcompress = -1.0f;
  };
  if (choice.bitRate > 0) {
    context.bit_rate = choice.bitRate;
    useEncoderLimits();
  }
  if (result >= 0 && choice.constantQuality >= 0.0) {
    // Constant quality replaces the bit rate.
    context.bit_rate = 0;
    useEncoderLimits();
    result = av_opt_set_double(context.priv_data, "crf", choice.constantQuality, 0);
  }
  if (result >= 0 && !choice.preset.empty()) {
    result = av_opt_set(context.priv_data, "preset", choice.preset.c_str(), 0);
  }
  if (result < 0) {
    context_.Report(std::string(messages::kCouldNotOpenVideoCodec) + ErrorText(result) + "\n");
    return false;
  }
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

void OutputSide::CarryStreamTags(const AVStream& input, AVStream& output, bool converted) {
  CopyTag(input.metadata, &output.metadata, "language");
  if (converted) {
    av_dict_set(&output.metadata, "handler_name", kConvertedTrackHandler, 0);
    return;
  }
  CopyTag(input.metadata, &output.metadata, "handler_name");
  // Only the converted track goes by that name.
  const AVDictionaryEntry* handler = av_dict_get(output.metadata, "handler_name", nullptr, 0);
  if (handler && std::strcmp(handler->value, kConvertedTrackHandler) == 0) {
    av_dict_set(&output.metadata, "handler_name", "VideoHandler", 0);
  }
}

void OutputSide::CarryMetadata(const AVFormatContext& input) {
  const AVDictionaryEntry* entry = nullptr;
  while ((entry = av_dict_get(input.metadata, "", entry, AV_DICT_IGNORE_SUFFIX))) {
    if (!IsCarriedTag(entry->key)) continue;
    av_dict_set(&muxer_->metadata, entry->key, entry->value, 0);
    if (!HasItsOwnBox(entry->key)) needsMetadataKeys_ = true;
  }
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

bool OutputSide::WriteHeader() {
  // Tags such as make and model have no place of their own in an MP4; the MP4 and MOV
  // writers keep every tag as a metadata key with this flag (other writers ignore it),
  // but then write no cover: the cover wins.
  AVDictionary* options = nullptr;
  if (needsMetadataKeys_ && !coverCopied_) {
    av_dict_set(&options, "movflags", "use_metadata_tags", 0);
  } else if (needsMetadataKeys_) {
    context_.window().Log(WindowServices::LogLevel::Detail,
                          "make and model left out: the MP4 keeps them only without a cover");
  }
  const int written = avformat_write_header(muxer_.get(), &options);
  av_dict_free(&options);
  if (written < 0) {
    context_.Report(messages::kHeaderFailed);
    return false;
  }
  return true;
}

// The encoder's threads and two more: the reading side fills one frame while the
// encoder takes another, and may run ahead while the encoder's threads are busy.
// Each owns its picture buffer; the encoder may keep a reference to it, so it is made
// writable again before every picture (which keeps its content).
bool OutputSide::MakeEncoderFrames() {
  const int threads = options_.encoderThreads <= 0
                          ? kMostPooledEncoderThreads
                          : std::min(options_.encoderThreads, kMostPooledEncoderThreads);
  const int frames = threads + 2;
  for (int count = 0; count < frames; ++count) {
    Frame frame(av_frame_alloc());
    if (frame) {
      frame->format = encoder_->pix_fmt;
      frame->width = encoder_->width;
      frame->height = encoder_->height;
    }
    if (!frame || av_frame_get_buffer(frame.get(), 32) < 0) {
      context_.Report(messages::kNoRawPictureBuffer);
      return false;
    }
    encoderFrames_.push_back(std::move(frame));
  }
  return true;
}

bool OutputSide::MakeYuvScaler(const cv::Rect& placement) {
  if (!toYuv_.Make(encoder_->width, encoder_->height, placement.y, placement.height)) return false;
  // One frame is converted, the others copy it: the same bytes, in less time.
  for (std::size_t index = 0; index < encoderFrames_.size(); ++index) {
    AVFrame& frame = *encoderFrames_[index];
    const bool filled =
        index == 0 ? toYuv_.FillBands(frame) : av_frame_copy(&frame, encoderFrames_[0].get()) >= 0;
    if (!filled) {
      context_.Report(messages::kNoRawPictureBuffer);
      return false;
    }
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

void OutputSide::Start() {
  for (unsigned index = 0; index < muxer_->nb_streams; ++index) {
    outputTimeBases_.push_back(muxer_->streams[index]->time_base);
  }
  OutputTargets targets{.muxer = *muxer_,
                        .encoder = *encoder_,
                        .videoStream = outputIndexOf_[static_cast<std::size_t>(videoStreamIndex_)],
                        .outputIndexOf = outputIndexOf_,
                        .conversions = {},
                        .timeBases = outputTimeBases_};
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

bool OutputSide::WriteTrailer() { return av_write_trailer(muxer_.get()) >= 0; }

}  // namespace vistorb
