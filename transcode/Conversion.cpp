#include "transcode/Conversion.h"

#include <algorithm>
#include <opencv2/core.hpp>
#include <optional>
#include <utility>

extern "C" {
#include <libavutil/error.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/mathematics.h>
#include <libavutil/pixdesc.h>
}

#include "transcode/FrameCountEstimate.h"
#include "transcode/Messages.h"

namespace vistorb {
namespace {

std::string ErrorText(int error) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(error, text, sizeof text);
  return text;
}

// The stops that show the user no message still leave a line in the library's log
// (standard error), so a developer or a terminal user can tell why.
void LogSilentStop(const std::string& what, int error) {
  av_log(nullptr, AV_LOG_ERROR, "Vistorb: %s: %s\n", what.c_str(), ErrorText(error).c_str());
}

bool IsVideo(const AVStream& stream) { return stream.codecpar->codec_type == AVMEDIA_TYPE_VIDEO; }

// A picture is full range when its format says so (yuvj*) or its flag does.
bool IsFullRange(AVPixelFormat format, AVColorRange range) {
  return range == AVCOL_RANGE_JPEG || format == AV_PIX_FMT_YUVJ420P ||
         format == AV_PIX_FMT_YUVJ422P || format == AV_PIX_FMT_YUVJ444P ||
         format == AV_PIX_FMT_YUVJ440P || format == AV_PIX_FMT_YUVJ411P;
}

}  // namespace

Conversion::Conversion(WindowServices& window, const SharedSettings& settings,
                       const TranscodeOptions& options, std::stop_token stop)
    : window_(window), settings_(settings), options_(options), stop_(std::move(stop)) {
  interrupt_.callback = &Conversion::Interrupted;
  // The token is a member, so its address is stable for the conversion's life.
  interrupt_.opaque = const_cast<std::stop_token*>(&stop_);
}

Conversion::~Conversion() { CloseConversion(); }

int Conversion::Interrupted(void* stopToken) {
  return static_cast<const std::stop_token*>(stopToken)->stop_requested() ? 1 : 0;
}

TranscodeResult Conversion::Run(const std::string& inPath, const std::string& outPath) {
  inPath_ = inPath;
  outPath_ = outPath;
  using Step = bool (Conversion::*)();
  static constexpr Step steps[] = {
      &Conversion::ResetState,           &Conversion::OpenInput,
      &Conversion::OpenDecoder,          &Conversion::PrepareBgrConversion,
      &Conversion::AllocateDecodedFrame, &Conversion::RunFirstFramePhase,
      &Conversion::DumpInputFormat,      &Conversion::CheckLensFound,
      &Conversion::MakeOutputContext,    &Conversion::MakeOutputStreams,
      &Conversion::DumpOutputFormat,     &Conversion::OpenOutputFile,
      &Conversion::WriteHeader,          &Conversion::MakeEncoderFrames,
      &Conversion::MakeYuvScaler,        &Conversion::MakeCanvas,
      &Conversion::RunFrameLoop,         &Conversion::ShowFailureSummary,
      &Conversion::WriteTrailer,
  };
  for (Step step : steps) {
    if (!(this->*step)()) break;
  }
  CloseConversion();

  if (Stopped()) return TranscodeResult::Cancelled;
  // Frames that failed leave the output incomplete, however well it closed.
  if (trailerWritten_ && failedFrames_ == 0) return TranscodeResult::Succeeded;
  return TranscodeResult::Failed;
}

void Conversion::CloseConversion() {
  if (closed_) return;
  closed_ = true;
  FinishOutput();
  ReleaseCodingObjects();
  inFormatCtx_.reset();
  if (outFormatCtx_ && !(outFormat_->flags & AVFMT_NOFILE)) avio_closep(&outFormatCtx_->pb);
  outFormatCtx_.reset();
  outFormat_ = nullptr;
  engine_.reset();
  window_.EnableOpenButton(true);
}

void Conversion::ReleaseCodingObjects() {
  heldBackPackets_.clear();
  heldBackPictures_.clear();
  videoEncoderCtx_.reset();
  videoDecoderCtx_.reset();
  bgrBuffer_.reset();
  bgrPlanes_[0] = nullptr;
  toBgrScaler_.reset();
  toYuvScaler_.reset();
  decodedFrame_.reset();
  encoderFrames_.clear();
  unwarped_.release();
  canvas_.Release();
}

void Conversion::Report(const std::string& text) {
  // A cancelled conversion ends quietly: whatever failed, failed because of the stop.
  if (!Stopped()) window_.ShowMessageBox(text);
}

// Step 1. Nothing of a previous conversion is reused; framesProcessed belongs to the
// window, which resets it before each job.
bool Conversion::ResetState() {
  videoStreamIndex_ = -1;
  failedFrames_ = 0;
  window_.expectedFrameCount.store(0, std::memory_order_relaxed);
  return true;
}

// Step 3 (step 2, registering the formats, is the library's own business since 4.0).
bool Conversion::OpenInput() {
  AVFormatContext* input = avformat_alloc_context();
  if (!input) return false;
  input->interrupt_callback = interrupt_;
  // On failure avformat_open_input frees the context itself.
  if (const int error = avformat_open_input(&input, inPath_.c_str(), nullptr, nullptr); error < 0) {
    LogSilentStop("cannot open the input " + inPath_, error);
    if (options_.reportIllegalInputPath) Report(messages::kIllegalInputPath);
    return false;
  }
  inFormatCtx_.reset(input);
  if (const int error = avformat_find_stream_info(inFormatCtx_.get(), nullptr); error < 0) {
    LogSilentStop("cannot read the streams of " + inPath_, error);
    return false;
  }
  return true;
}

// Step 4. Every video stream's decoder must open; the last video stream in index
// order is the one converted.
bool Conversion::OpenDecoder() {
  for (unsigned index = 0; index < inFormatCtx_->nb_streams; ++index) {
    const AVStream& stream = *inFormatCtx_->streams[index];
    if (!IsVideo(stream)) continue;
    const AVCodec* decoder = avcodec_find_decoder(stream.codecpar->codec_id);
    if (!decoder) {
      LogSilentStop("no decoder for the video stream", AVERROR_DECODER_NOT_FOUND);
      return false;
    }
    CodecContext context(avcodec_alloc_context3(decoder));
    if (!context || avcodec_parameters_to_context(context.get(), stream.codecpar) < 0) {
      return false;
    }
    context->pkt_timebase = stream.time_base;
    if (const int error = avcodec_open2(context.get(), decoder, nullptr); error < 0) {
      LogSilentStop("cannot open the video decoder", error);
      return false;
    }
    videoDecoderCtx_ = std::move(context);
    videoStreamIndex_ = static_cast<int>(index);
  }
  if (videoStreamIndex_ < 0) {
    Report(messages::kNoVideoStream);
    return false;
  }
  return true;
}

// Step 5, for the picture format the decoder announces. Pictures are converted from
// their own format, so a decoder that reports none yet gets its conversion with the
// first picture. The result is not used: a missing conversion is made per picture.
bool Conversion::PrepareBgrConversion() {
  const AVCodecContext& decoder = *videoDecoderCtx_;
  if (decoder.width > 0 && decoder.height > 0 && decoder.pix_fmt != AV_PIX_FMT_NONE) {
    PrepareBgrConversion(decoder.width, decoder.height, decoder.pix_fmt, decoder.color_range);
  }
  return true;
}

bool Conversion::PrepareBgrConversion(int width, int height, AVPixelFormat format,
                                      AVColorRange range) {
  toBgrScaler_.reset();
  bgrBuffer_.reset();
  bgrPlanes_[0] = nullptr;
  bgrWidth_ = 0;
  bgrHeight_ = 0;
  // Alignment 1: rows of exactly 3 x width bytes, as the engine's image header expects.
  // RGB24 has the size of the BGR24 that the scaler writes into it. The scaler's
  // vector code may write a few bytes past the last pixel, hence the padding.
  const int size = av_image_get_buffer_size(AV_PIX_FMT_RGB24, width, height, 1);
  if (size < 0) return false;
  bgrBuffer_.reset(static_cast<std::uint8_t*>(
      av_malloc(static_cast<std::size_t>(size) + AV_INPUT_BUFFER_PADDING_SIZE)));
  if (!bgrBuffer_ || av_image_fill_arrays(bgrPlanes_, bgrLinesizes_, bgrBuffer_.get(),
                                          AV_PIX_FMT_RGB24, width, height, 1) < 0) {
    return false;
  }
  toBgrScaler_.reset(sws_getContext(width, height, format, width, height, AV_PIX_FMT_BGR24,
                                    SWS_FAST_BILINEAR, nullptr, nullptr, nullptr));
  if (!toBgrScaler_) return false;

  int* inverseTable = nullptr;
  int* table = nullptr;
  int sourceRange = 0;
  int destinationRange = 0;
  int brightness = 0;
  int contrast = 0;
  int saturation = 0;
  if (sws_getColorspaceDetails(toBgrScaler_.get(), &inverseTable, &sourceRange, &table,
                               &destinationRange, &brightness, &contrast, &saturation) >= 0) {
    sws_setColorspaceDetails(toBgrScaler_.get(), inverseTable, IsFullRange(format, range) ? 1 : 0,
                             table, destinationRange, brightness, contrast, saturation);
  }
  bgrWidth_ = width;
  bgrHeight_ = height;
  bgrSourceFormat_ = format;
  bgrSourceRange_ = range;
  return true;
}

// Step 6.
bool Conversion::AllocateDecodedFrame() {
  decodedFrame_.reset(av_frame_alloc());
  return decodedFrame_ != nullptr;
}

// Step 7. Reads up to and including the packet that gives the first picture. Nothing
// read here is dropped: copied packets and pictures wait for the output.
bool Conversion::RunFirstFramePhase() {
  firstFramePending_ = true;
  Packet packet(av_packet_alloc());
  if (!packet) return false;
  while (firstFramePending_ && !Stopped() && av_read_frame(inFormatCtx_.get(), packet.get()) >= 0) {
    if (packet->stream_index == videoStreamIndex_) {
      CountVideoPacket();
      if (packet->size > 0) Decode(packet.get(), &Conversion::HoldBackPicture);
      av_packet_unref(packet.get());
    } else {
      Packet held(av_packet_alloc());
      if (!held) return false;
      av_packet_move_ref(held.get(), packet.get());
      heldBackPackets_.push_back(std::move(held));
    }
  }
  if (Stopped()) return false;
  // The input ended first: the decoder may still hold pictures.
  if (firstFramePending_) Decode(nullptr, &Conversion::HoldBackPicture);
  if (firstFramePending_) {
    Report(messages::kNoPicture);
    return false;
  }
  return !Stopped();
}

void Conversion::HoldBackPicture(const AVFrame& picture) {
  if (firstFramePending_) {
    CreateUnwarpEngine(picture);
    firstFramePending_ = false;
  }
  Frame held(av_frame_clone(&picture));
  if (held) heldBackPictures_.push_back(std::move(held));
}

// The engine is made from the first picture with the settings of that moment.
void Conversion::CreateUnwarpEngine(const AVFrame& firstPicture) {
  if (!ConvertToBgr(firstPicture)) return;
  window_.SetFieldText(FieldRole::InputWidth, std::to_string(firstPicture.width));
  window_.SetFieldText(FieldRole::InputHeight, std::to_string(firstPicture.height));
  const cv::Mat image(bgrHeight_, bgrWidth_, CV_8UC3, bgrPlanes_[0],
                      static_cast<std::size_t>(bgrLinesizes_[0]));
  const ConversionSettings settings = settings_.Get();
  engine_ = vistorb::CreateUnwarpEngine(image, settings.projectionMode, settings.compressWidth);
  if (engine_) {
    window_.ShowOutputAttributes(engine_->outHeight(), engine_->outWidth(), settings.outputPath);
  }
}

// Step 8.
bool Conversion::DumpInputFormat() {
  av_dump_format(inFormatCtx_.get(), 0, inPath_.c_str(), 0);
  return true;
}

// A first picture that could not be converted gives no engine, and one without a lens
// a 0 x 0 engine, which can unwrap nothing; either way, stop before any output exists.
bool Conversion::CheckLensFound() {
  if (!engine_) {
    Report(messages::kNoPicture);
    return false;
  }
  if (engine_->outWidth() <= 0 || engine_->outHeight() <= 0) {
    Report(messages::kNoLens);
    return false;
  }
  return true;
}

// Step 9. The container follows the output file name.
bool Conversion::MakeOutputContext() {
  AVFormatContext* output = nullptr;
  const int error = avformat_alloc_output_context2(&output, nullptr, nullptr, outPath_.c_str());
  if (error < 0 || !output) {
    LogSilentStop("no output format for " + outPath_, error < 0 ? error : AVERROR_MUXER_NOT_FOUND);
    return false;
  }
  outFormatCtx_.reset(output);
  outFormatCtx_->interrupt_callback = interrupt_;
  outFormat_ = outFormatCtx_->oformat;
  return true;
}

// Step 10. Output stream i is made for input stream i.
bool Conversion::MakeOutputStreams() {
  for (unsigned index = 0; index < inFormatCtx_->nb_streams; ++index) {
    const AVStream& input = *inFormatCtx_->streams[index];
    const bool made = static_cast<int>(index) == videoStreamIndex_ ? MakeVideoOutputStream(input)
                                                                   : MakeCopiedOutputStream(input);
    if (!made) return false;
  }
  return true;
}

bool Conversion::MakeVideoOutputStream(const AVStream& input) {
  const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_H264);
  if (!encoder) {
    Report(messages::kNoH264Encoder);
    return false;
  }
  AVStream* output = avformat_new_stream(outFormatCtx_.get(), encoder);
  if (!output) return false;
  output->time_base = input.time_base;
  window_.expectedFrameCount.store(EstimateFrameCount(input.r_frame_rate, inFormatCtx_->duration),
                                   std::memory_order_relaxed);
  if (input.r_frame_rate.num > 0 && input.r_frame_rate.den > 0) {
    nominalFrameDuration_ = av_rescale_q(1, av_inv_q(input.r_frame_rate), input.time_base);
  }
  if (!OpenVideoEncoder(*encoder, input)) return false;
  return avcodec_parameters_from_context(output->codecpar, videoEncoderCtx_.get()) >= 0;
}

bool Conversion::OpenVideoEncoder(const AVCodec& encoder, const AVStream& input) {
  videoEncoderCtx_.reset(avcodec_alloc_context3(&encoder));
  if (!videoEncoderCtx_) return false;
  AVCodecContext& context = *videoEncoderCtx_;
  const AVCodecContext& decoder = *videoDecoderCtx_;
  // The decoder's codec: the H.264 encoder opens only for an H.264 input.
  context.codec_id = decoder.codec_id;
  context.width = engine_->outWidth();
  context.height = engine_->outHeight();
  context.pix_fmt = AV_PIX_FMT_YUV420P;
  // The pictures' own timestamps are in the stream's time base and go through as they are.
  context.time_base = input.time_base;
  context.bit_rate = decoder.bit_rate;
  context.gop_size = decoder.gop_size;
  context.max_b_frames = decoder.max_b_frames;
  context.me_range = 32;
  context.qmin = 10;
  context.qmax = 30;
  context.max_qdiff = 4;
  context.qcompress = 0.0f;
  context.thread_count = options_.encoderThreads;
  if (outFormat_->flags & AVFMT_GLOBALHEADER) context.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;

  const int opened = avcodec_open2(&context, &encoder, nullptr);
  if (opened < 0) {
    Report(std::string(messages::kCouldNotOpenVideoCodec) + ErrorText(opened) + "\n");
    return false;
  }
  return true;
}

bool Conversion::MakeCopiedOutputStream(const AVStream& input) {
  AVStream* output = avformat_new_stream(outFormatCtx_.get(), nullptr);
  if (!output) return false;
  if (avcodec_parameters_copy(output->codecpar, input.codecpar) < 0) {
    Report(messages::kCopyContextFailed);
    return false;
  }
  // The muxer chooses the tag for its container.
  output->codecpar->codec_tag = 0;
  output->time_base = input.time_base;
  return true;
}

// Step 11.
bool Conversion::DumpOutputFormat() {
  av_dump_format(outFormatCtx_.get(), 0, outPath_.c_str(), 1);
  return true;
}

// Step 12. An existing file is overwritten.
bool Conversion::OpenOutputFile() {
  if (outFormat_->flags & AVFMT_NOFILE) return true;
  if (avio_open2(&outFormatCtx_->pb, outPath_.c_str(), AVIO_FLAG_WRITE, &interrupt_, nullptr) < 0) {
    Report(messages::kCouldNotOpenOutput);
    return false;
  }
  return true;
}

// Step 13. The muxer may change the output streams' time bases here; every rescaling
// afterwards uses them as they are now.
bool Conversion::WriteHeader() {
  if (avformat_write_header(outFormatCtx_.get(), nullptr) < 0) {
    Report(messages::kHeaderFailed);
    return false;
  }
  return true;
}

// Step 14. Each frame owns its picture buffer; the encoder may keep a reference to
// it, so it is made writable again before every picture.
bool Conversion::MakeEncoderFrames() {
  for (int count = 0; count < 2; ++count) {
    Frame frame(av_frame_alloc());
    if (frame) {
      frame->format = videoEncoderCtx_->pix_fmt;
      frame->width = videoEncoderCtx_->width;
      frame->height = videoEncoderCtx_->height;
    }
    if (!frame || av_frame_get_buffer(frame.get(), 32) < 0) {
      Report(messages::kNoRawPictureBuffer);
      return false;
    }
    encoderFrames_.push_back(std::move(frame));
  }
  return true;
}

// Step 15.
bool Conversion::MakeYuvScaler() {
  outputWidth_ = videoEncoderCtx_->width;
  outputHeight_ = videoEncoderCtx_->height;
  toYuvScaler_.reset(sws_getContext(outputWidth_, outputHeight_, AV_PIX_FMT_BGR24, outputWidth_,
                                    outputHeight_, AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr,
                                    nullptr, nullptr));
  return toYuvScaler_ != nullptr;
}

// Without a black canvas (no pages for it), the engine makes the whole canvas.
bool Conversion::MakeCanvas() {
  canvas_.Make(outputWidth_, outputHeight_, engine_->placement());
  return true;
}

// Step 16: what the first-frame phase held back, then every further packet, then
// what the decoder and the encoder still hold. A copied packet that cannot be written
// halts the output: reading ends, and nothing read after that packet is written,
// counted or shown. False only when stopped.
bool Conversion::RunFrameLoop() {
  StartOutput();
  QueueHeldBackOutput();
  Packet packet(av_packet_alloc());
  if (packet) {
    while (!Stopped() && OutputGoesOn() && av_read_frame(inFormatCtx_.get(), packet.get()) >= 0) {
      HandlePacket(*packet);
      av_packet_unref(packet.get());
    }
    if (!Stopped() && OutputGoesOn()) {
      Decode(nullptr, &Conversion::EncodePicture);
      outputQueue_->Push({.kind = OutputItem::Kind::Drain});
    }
  }
  FinishOutput();
  return !Stopped();
}

void Conversion::StartOutput() {
  for (unsigned index = 0; index < outFormatCtx_->nb_streams; ++index) {
    outputTimeBases_.push_back(outFormatCtx_->streams[index]->time_base);
  }
  outputQueue_ = std::make_unique<OutputQueue>(stop_, std::move(encoderFrames_));
  encoderFrames_.clear();
  outputThread_ = std::jthread([this] { RunOutput(); });
}

void Conversion::FinishOutput() {
  if (!outputThread_.joinable()) return;
  outputQueue_->Close();
  outputThread_.join();
  OutputGoesOn();
  outputQueue_.reset();
}

bool Conversion::OutputGoesOn() {
  for (const std::string& text : outputQueue_->TakeMessages()) Report(text);
  return !outputQueue_->Halted();
}

void Conversion::QueueHeldBackOutput() {
  for (Packet& packet : heldBackPackets_) QueueCopiedPacket(*packet);
  heldBackPackets_.clear();
  for (const Frame& picture : heldBackPictures_) {
    if (Stopped()) break;
    EncodePicture(*picture);
  }
  heldBackPictures_.clear();
}

void Conversion::HandlePacket(AVPacket& packet) {
  // A stream that appeared after the header has no output stream.
  if (packet.stream_index < 0 ||
      static_cast<std::size_t>(packet.stream_index) >= outputTimeBases_.size()) {
    return;
  }
  if (packet.stream_index == videoStreamIndex_) {
    CountVideoPacket();
    if (packet.size > 0) Decode(&packet, &Conversion::EncodePicture);
    return;
  }
  QueueCopiedPacket(packet);
}

// Copied unchanged but for the timing, converted into the output stream's time base.
void Conversion::QueueCopiedPacket(AVPacket& packet) {
  const AVRational from = inFormatCtx_->streams[packet.stream_index]->time_base;
  const AVRational to = outputTimeBases_[static_cast<std::size_t>(packet.stream_index)];
  const auto rounding = static_cast<AVRounding>(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX);
  packet.pts = av_rescale_q_rnd(packet.pts, from, to, rounding);
  packet.dts = av_rescale_q_rnd(packet.dts, from, to, rounding);
  packet.duration = av_rescale_q(packet.duration, from, to);
  packet.pos = -1;
  OutputItem item{.kind = OutputItem::Kind::CopiedPacket};
  item.packet.reset(av_packet_alloc());
  if (!item.packet) {
    // Not written, so not silently lost either.
    FailFrame(messages::kCopyWriteFailed);
    return;
  }
  av_packet_move_ref(item.packet.get(), &packet);
  outputQueue_->Push(std::move(item));
}

// Every video packet counts, whether or not it yields a picture.
void Conversion::CountVideoPacket() {
  window_.framesProcessed.store(window_.framesProcessed.load(std::memory_order_relaxed) + 1,
                                std::memory_order_relaxed);
}

// A decoder error counts as a failed frame and shows nothing.
void Conversion::Decode(const AVPacket* packet, PictureHandler handler) {
  const int sent = avcodec_send_packet(videoDecoderCtx_.get(), packet);
  // AVERROR_EOF: the decoder has been drained already.
  if (sent < 0 && sent != AVERROR_EOF) {
    FailFrame(nullptr);
    return;
  }
  while (!Stopped()) {
    const int received = avcodec_receive_frame(videoDecoderCtx_.get(), decodedFrame_.get());
    if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return;
    if (received < 0) {
      FailFrame(nullptr);
      return;
    }
    (this->*handler)(*decodedFrame_);
    av_frame_unref(decodedFrame_.get());
  }
}

// The road of one picture: to BGR, through the engine, to YUV, to the output side.
void Conversion::EncodePicture(const AVFrame& picture) {
  if (!ConvertToBgr(picture)) {
    FailFrame(nullptr);
    return;
  }
  const cv::Mat image(bgrHeight_, bgrWidth_, CV_8UC3, bgrPlanes_[0],
                      static_cast<std::size_t>(bgrLinesizes_[0]));
  const cv::Mat* unwarped = UnwarpPicture(image);
  if (!unwarped) {
    FailFrame(nullptr);
    return;
  }
  Frame frame = outputQueue_->TakeFreeFrame();
  if (!frame) return;  // stopped or halted
  if (av_frame_make_writable(frame.get()) < 0) {
    outputQueue_->ReturnFrame(std::move(frame));
    FailFrame(messages::kEncodingFailed);
    return;
  }
  const std::uint8_t* const unwarpedPlanes[4] = {unwarped->data, nullptr, nullptr, nullptr};
  const int unwarpedLinesizes[4] = {static_cast<int>(unwarped->step[0]), 0, 0, 0};
  sws_scale(toYuvScaler_.get(), unwarpedPlanes, unwarpedLinesizes, 0, unwarped->rows, frame->data,
            frame->linesize);
  frame->pts = PictureTimestamp(picture);
  OutputItem item{.kind = OutputItem::Kind::Picture};
  item.pictureDuration = PictureDuration(picture);
  item.picture = std::move(frame);
  outputQueue_->Push(std::move(item));
}

const cv::Mat* Conversion::UnwarpPicture(const cv::Mat& image) {
  if (!canvas_.empty()) {
    cv::Mat placed = canvas_.placed();
    if (engine_->UnwarpPlacement(image, placed) != UnwarpResult::Ok ||
        placed.data != canvas_.placed().data) {
      return nullptr;
    }
    return &canvas_.image();
  }
  if (engine_->UnwarpFrame(image, unwarped_) != UnwarpResult::Ok ||
      unwarped_.cols != outputWidth_ || unwarped_.rows != outputHeight_ ||
      unwarped_.type() != CV_8UC3) {
    return nullptr;
  }
  return &unwarped_;
}

// Converts from the picture's own format and size, rebuilding the conversion when
// they differ from what it was made for.
bool Conversion::ConvertToBgr(const AVFrame& picture) {
  const auto format = static_cast<AVPixelFormat>(picture.format);
  if (!toBgrScaler_ || picture.width != bgrWidth_ || picture.height != bgrHeight_ ||
      format != bgrSourceFormat_ || picture.color_range != bgrSourceRange_) {
    if (!PrepareBgrConversion(picture.width, picture.height, format, picture.color_range)) {
      return false;
    }
  }
  sws_scale(toBgrScaler_.get(), picture.data, picture.linesize, 0, picture.height, bgrPlanes_,
            bgrLinesizes_);
  return true;
}

// The decoder's best guess, in the input stream's time base (the encoder's). A picture
// without one follows its predecessor by that one's duration (a stream without any
// timestamps keeps its frame rate); one whose timestamp does not rise follows it by
// one tick, since the encoder and the muxer need rising timestamps.
std::int64_t Conversion::PictureTimestamp(const AVFrame& picture) {
  std::int64_t timestamp = picture.best_effort_timestamp;
  if (timestamp == AV_NOPTS_VALUE) {
    timestamp = lastVideoTimestamp_ == AV_NOPTS_VALUE
                    ? 0
                    : lastVideoTimestamp_ + std::max<std::int64_t>(lastVideoDuration_, 1);
  } else if (lastVideoTimestamp_ != AV_NOPTS_VALUE && timestamp <= lastVideoTimestamp_) {
    timestamp = lastVideoTimestamp_ + 1;
  }
  lastVideoTimestamp_ = timestamp;
  lastVideoDuration_ = PictureDuration(picture);
  return timestamp;
}

std::int64_t Conversion::PictureDuration(const AVFrame& picture) const {
  return picture.pkt_duration > 0 ? picture.pkt_duration : nominalFrameDuration_;
}

void Conversion::FailFrame(const char* message) {
  if (outputQueue_) {
    outputQueue_->Push({.kind = OutputItem::Kind::Failure, .message = message});
    return;
  }
  if (message) Report(message);
  CountFailure();
}

// Takes the items in order until the queue is closed and empty; after a stop or a
// halt, only returns their frames.
void Conversion::RunOutput() {
  while (std::optional<OutputItem> item = outputQueue_->Pop()) {
    if (!Stopped() && !outputQueue_->Halted()) WriteOutputItem(*item);
    if (item->picture) outputQueue_->ReturnFrame(std::move(item->picture));
  }
}

void Conversion::WriteOutputItem(OutputItem& item) {
  switch (item.kind) {
    case OutputItem::Kind::Picture:
      pictureDurations_[item.picture->pts] = item.pictureDuration;
      Encode(item.picture.get());
      break;
    case OutputItem::Kind::CopiedPacket:
      WriteCopiedPacket(*item.packet);
      break;
    case OutputItem::Kind::Failure:
      if (item.message) outputQueue_->LeaveMessage(item.message);
      CountFailure();
      break;
    case OutputItem::Kind::Drain:
      Encode(nullptr);
      break;
  }
}

void Conversion::WriteCopiedPacket(AVPacket& packet) {
  if (av_interleaved_write_frame(outFormatCtx_.get(), &packet) < 0) {
    FailOutput(messages::kCopyWriteFailed);
    outputQueue_->Halt();
  }
}

void Conversion::Encode(const AVFrame* frame) {
  const int sent = avcodec_send_frame(videoEncoderCtx_.get(), frame);
  if (sent < 0 && !(frame == nullptr && sent == AVERROR_EOF)) {
    FailOutput(messages::kEncodingFailed);
    return;
  }
  Packet encoded(av_packet_alloc());
  if (!encoded) return;
  while (!Stopped()) {
    const int received = avcodec_receive_packet(videoEncoderCtx_.get(), encoded.get());
    if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return;
    if (received < 0) {
      FailOutput(messages::kEncodingFailed);
      return;
    }
    WriteEncodedPacket(*encoded);
  }
}

// The encoder's timestamps are the pictures' own; the key-frame flag stays.
void Conversion::WriteEncodedPacket(AVPacket& packet) {
  if (const auto duration = pictureDurations_.find(packet.pts);
      duration != pictureDurations_.end()) {
    if (packet.duration <= 0) packet.duration = duration->second;
    pictureDurations_.erase(duration);
  }
  av_packet_rescale_ts(&packet, videoEncoderCtx_->time_base,
                       outputTimeBases_[static_cast<std::size_t>(videoStreamIndex_)]);
  packet.stream_index = videoStreamIndex_;
  // The muxer takes the packet's payload and leaves it blank.
  if (av_interleaved_write_frame(outFormatCtx_.get(), &packet) < 0) {
    FailOutput(messages::kVideoWriteFailed);
  }
  av_packet_unref(&packet);
}

void Conversion::FailOutput(const char* message) {
  outputQueue_->LeaveMessage(message);
  CountFailure();
}

// Step 17.
bool Conversion::ShowFailureSummary() {
  if (failedFrames_ > 0) Report(std::to_string(failedFrames_) + messages::kFramesFailed);
  return true;
}

// Step 18 (step 19, the release, is part of CloseConversion).
bool Conversion::WriteTrailer() {
  trailerWritten_ = av_write_trailer(outFormatCtx_.get()) >= 0;
  return trailerWritten_;
}

}  // namespace vistorb
