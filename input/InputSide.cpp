// SPDX-License-Identifier: GPL-3.0-or-later
#include "input/InputSide.h"

#include <utility>

#include "input/CameraMedia.h"
#include "common/Messages.h"

namespace vistorb {

InputSide::InputSide(ConversionContext& context, const InputChoice& choice, int decoderThreads)
    : context_(context), choice_(choice), decoderThreads_(decoderThreads) {}

bool InputSide::Open(const std::string& path) {
  path_ = path;
  file_.emplace(path_);
  if (const int error = file_->OpenFormat(format_, path_, &context_.interrupt()); error < 0) {
    if (file_->problem() != InputFile::Problem::None) {
      context_.Note(
          ConversionEvents::NoteLevel::Note,
          InputProblem(file_->problem() == InputFile::Problem::NotRegularFile, file_->reason()));
    } else {
      context_.NoteSilentStop(messages::kCannotReadAsVideo, error);
    }
    if (choice_.reportIllegalInputPath) context_.Report(messages::kIllegalInputPath);
    return false;
  }
  if (const int error = avformat_find_stream_info(format_.get(), nullptr); error < 0) {
    context_.NoteSilentStop(messages::kCannotReadStreams, error);
    return false;
  }
  continuity_.Prepare(*format_);
  return true;
}

bool InputSide::OpenDecoder(const StreamCheck& accept) {
  videoStreamIndex_ = CameraVideoStream(*format_);
  if (videoStreamIndex_ < 0) {
    context_.Report(messages::kNoVideoStream);
    return false;
  }
  const AVStream& stream = *format_->streams[videoStreamIndex_];
  const AVCodec* decoder = avcodec_find_decoder(stream.codecpar->codec_id);
  if (!decoder) {
    context_.NoteSilentStop(messages::kNoVideoDecoder, AVERROR_DECODER_NOT_FOUND);
    return false;
  }
  decoder_.reset(avcodec_alloc_context3(decoder));
  if (!decoder_ || avcodec_parameters_to_context(decoder_.get(), stream.codecpar) < 0) {
    return false;
  }
  if (accept && !accept(stream)) return false;
  decoder_->pkt_timebase = stream.time_base;
  decoder_->thread_count = decoderThreads_;
  // Frame threads decode whole pictures in parallel, so every picture is the one a
  // single thread makes; slices would depend on how the encoder cut the picture.
  // ThreadSanitizer cannot see the atomics by which frame threads hand pictures and
  // their buffers on, and suppressing FFmpeg would hide our code it calls; its slice
  // threads meet at mutexes the sanitizer sees (the pictures are the same bytes).
#if defined(__SANITIZE_THREAD__)
  decoder_->thread_type = FF_THREAD_SLICE;
#else
  decoder_->thread_type = FF_THREAD_FRAME;
#endif
  if (const int error = avcodec_open2(decoder_.get(), decoder, nullptr); error < 0) {
    context_.NoteSilentStop(messages::kCannotOpenVideoDecoder, error);
    return false;
  }
  return true;
}

bool InputSide::AllocateDecodedFrame() {
  decodedFrame_.reset(av_frame_alloc());
  return decodedFrame_ != nullptr;
}

void InputSide::DumpFormat() const { av_dump_format(format_.get(), 0, path_.c_str(), 0); }

void InputSide::SeekToStart(const TimeSpan& span) {
  span_ = span;
  if (!span.HasStart()) return;
  const AVStream& video = videoStream();
  const int error = av_seek_frame(format_.get(), videoStreamIndex_, span.StartIn(video.time_base),
                                  AVSEEK_FLAG_BACKWARD);
  if (error < 0)
    context_.Note(ConversionEvents::NoteLevel::Note, messages::CannotSeek(ErrorText(error)));
}

void InputSide::ResetDecoder() { avcodec_flush_buffers(decoder_.get()); }

bool InputSide::ReadPacket(AVPacket& packet) {
  if (av_read_frame(format_.get(), &packet) < 0) return false;
  if (packet.stream_index >= 0 &&
      static_cast<unsigned>(packet.stream_index) < format_->nb_streams) {
    continuity_.Apply(packet, *format_->streams[packet.stream_index]);
  }
  return true;
}

void InputSide::CountVideoPacket(const AVPacket& packet) {
  if (span_.PlaceOf(packet, videoStream().time_base) == TimeSpan::Place::Inside) {
    context_.progress().CountFrame();
  }
}

bool InputSide::Decode(const AVPacket* packet, const PictureHandler& handler) {
  const int sent = avcodec_send_packet(decoder_.get(), packet);
  // AVERROR_EOF: the decoder has been drained already.
  if (sent < 0 && sent != AVERROR_EOF) return false;
  while (!context_.Stopped()) {
    const int received = avcodec_receive_frame(decoder_.get(), decodedFrame_.get());
    if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return true;
    if (received < 0) return false;
    handler(*decodedFrame_);
    av_frame_unref(decodedFrame_.get());
  }
  return true;
}

}  // namespace vistorb
