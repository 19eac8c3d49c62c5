// SPDX-License-Identifier: GPL-3.0-or-later
#include "input/InputSide.h"

#include <utility>

#include "common/Messages.h"
#include "input/CameraMedia.h"

namespace vistorb {

InputSide::InputSide(ConversionContext& context, const InputChoice& choice)
    : context_(context), choice_(choice) {}

bool InputSide::Open(const std::string& path, std::unique_ptr<OpenedInput> opened) {
  path_ = path;
  if (opened && opened->format) {
    opened_ = std::move(opened);
    // As the open below sets it: the stop ends every wait of the reads.
    opened_->format->interrupt_callback = context_.interrupt();
    continuity_.Prepare(*opened_->format);
    return true;
  }
  opened_ = std::make_unique<OpenedInput>(path_);
  InputFile& file = opened_->file;
  FormatInput& format = opened_->format;
  if (const int error = file.OpenFormat(format, path_, &context_.interrupt()); error < 0) {
    if (file.problem() != InputFile::Problem::None) {
      context_.Note(
          ConversionEvents::NoteLevel::Note,
          InputProblem(file.problem() == InputFile::Problem::NotRegularFile, file.reason()));
    } else {
      context_.NoteSilentStop(messages::kCannotReadAsVideo, error);
    }
    if (choice_.reportIllegalInputPath) context_.Report(messages::kIllegalInputPath);
    return false;
  }
  if (const int error = avformat_find_stream_info(format.get(), nullptr); error < 0) {
    context_.NoteSilentStop(messages::kCannotReadStreams, error);
    return false;
  }
  continuity_.Prepare(*format);
  return true;
}

bool InputSide::FindVideoStream() {
  videoStreamIndex_ = CameraVideoStream(*opened_->format);
  if (videoStreamIndex_ < 0) {
    context_.Report(messages::kNoVideoStream);
    return false;
  }
  return true;
}

bool InputSide::OpenDecoder(int threads, const StreamCheck& accept) {
  const AVStream& stream = *opened_->format->streams[videoStreamIndex_];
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
  decoder_->thread_count = threads;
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

void InputSide::DumpFormat() const { av_dump_format(opened_->format.get(), 0, path_.c_str(), 0); }

void InputSide::SeekToStart(const TimeSpan& span) {
  span_ = span;
  if (!span.HasStart()) return;
  const AVStream& video = videoStream();
  const int error = av_seek_frame(opened_->format.get(), videoStreamIndex_,
                                  span.StartIn(video.time_base), AVSEEK_FLAG_BACKWARD);
  if (error < 0)
    context_.Note(ConversionEvents::NoteLevel::Note, messages::CannotSeek(ErrorText(error)));
}

void InputSide::ResetDecoder() { avcodec_flush_buffers(decoder_.get()); }

bool InputSide::ReadPacket(AVPacket& packet) {
  if (av_read_frame(opened_->format.get(), &packet) < 0) return false;
  if (packet.stream_index >= 0 &&
      static_cast<unsigned>(packet.stream_index) < opened_->format->nb_streams) {
    continuity_.Apply(packet, *opened_->format->streams[packet.stream_index]);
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
