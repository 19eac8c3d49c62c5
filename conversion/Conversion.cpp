// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversion/Conversion.h"

#include <utility>
#include <vector>

#include "common/Messages.h"
#include "output/CodecLevels.h"
#include "output/VideoEncoder.h"

namespace vistorb {

Conversion::Conversion(ConversionEvents& events, const SharedSettings& settings,
                       const TranscodeOptions& options, const ThreadPlan& threads,
                       std::stop_token stop)
    : settings_(settings),
      codec_(options.encoder.codec),
      flatView_(options.unwarp.view.kind == ViewChoice::Kind::Flat),
      context_(events, std::move(stop)),
      opening_(context_, settings, options, threads, OpeningSteps::Purpose::Conversion),
      input_(opening_.input()),
      bgr_(opening_.bgr()),
      unwarp_(opening_.unwarp()),
      span_(opening_.span()),
      output_(context_, options.encoder, threads) {}

TranscodeEnd Conversion::Run(const std::string& inPath, const std::string& outPath,
                             const InputHandover& opened) {
  inPath_ = inPath;
  outPath_ = outPath;
  opened_ = opened;
  using Step = bool (Conversion::*)();
  static constexpr Step steps[] = {
      &Conversion::ResetProgress,     &Conversion::OpenInput,
      &Conversion::ReadFirstPictures, &Conversion::DumpInputFormat,
      &Conversion::CheckLensFound,    &Conversion::NoteOutputLevel,
      &Conversion::MakeOutputContext, &Conversion::MakeOutputStreams,
      &Conversion::CarryMetadata,     &Conversion::DumpOutputFormat,
      &Conversion::OpenOutputFile,    &Conversion::WriteHeader,
      &Conversion::MakeEncoderFrames, &Conversion::MakeYuvScaler,
      &Conversion::MakeCanvas,        &Conversion::ConvertOnlyTheLens,
      &Conversion::RunFrameLoop,      &Conversion::ShowFailureSummary,
      &Conversion::WriteTrailer,
  };
  for (Step step : steps) {
    if (!(this->*step)()) break;
  }
  FinishOutput();
  return {.result = Result(),
          .lostPictures = output_.failures().input,
          .reason = context_.firstReport(),
          .pictures = pictures_.Counts()};
}

TranscodeResult Conversion::Result() const {
  if (context_.Stopped()) return TranscodeResult::Cancelled;
  // A failure of the output side leaves the output incomplete, however well it closed.
  const FrameFailures& failures = output_.failures();
  if (!trailerWritten_ || failures.output > 0) return TranscodeResult::Failed;
  return failures.input > 0 ? TranscodeResult::SucceededWithLostFrames : TranscodeResult::Succeeded;
}

bool Conversion::ResetProgress() {
  context_.progress().Begin();
  return true;
}

bool Conversion::OpenInput() {
  if (!opening_.Open(inPath_, opened_.Take())) return false;
  pictures_.Expect(input_.format(), input_.videoStream(), span_);
  output_.FitThreadsToClip(opening_.threads());
  return true;
}

bool Conversion::ReadFirstPictures() { return opening_.ReadFirstPictures(); }

bool Conversion::DumpInputFormat() {
  input_.DumpFormat();
  return true;
}

bool Conversion::CheckLensFound() { return opening_.CheckLensFound(); }

// Before the work, while the user can still choose another size or codec: an H.264
// canvas that most devices cannot decode. A note for the log, never a message box.
bool Conversion::NoteOutputLevel() {
  const int width = unwarp_.width();
  const int height = unwarp_.height();
  if (codec_ != EncoderChoice::Codec::H264 || H264PlaysWidely(width, height)) return true;
  const double framesPerSecond = av_q2d(EncoderFrameRate(input_.videoStream()));
  const WideH264Canvas facts{.width = width,
                             .height = height,
                             .level = LowestH264Level(width, height, framesPerSecond).name,
                             .widestCommonH264 = kWidestCommonH264,
                             .narrowerWidth = WidestWidelyPlayingWidth(width, height),
                             .widestCommonHevc = kWidestCommonHevc};
  context_.events().WideH264CanvasNoted(facts, messages::WideH264CanvasNote(facts));
  return true;
}

bool Conversion::MakeOutputContext() { return output_.MakeContext(outPath_); }

bool Conversion::MakeOutputStreams() {
  // The colours of the picture the engine was made from stand for the video's.
  const AVFormatContext& input = input_.format();
  if (!output_.MakeStreams(input, input_.decoder(), input_.videoStreamIndex(), unwarp_.width(),
                           unwarp_.height(), OutputColours(bgr_.colours(), unwarp_.width()),
                           span_.DurationMicroseconds(input.duration))) {
    return false;
  }
  output_.CountTimeFrom(span_.StartIn(input_.videoStream().time_base));
  return true;
}

bool Conversion::CarryMetadata() {
  output_.CarryMetadata(input_.format());
  return true;
}

bool Conversion::DumpOutputFormat() {
  output_.DumpFormat();
  return true;
}

bool Conversion::OpenOutputFile() { return output_.OpenFile(); }

// A flat view gets no metadata step, which would put the index first.
bool Conversion::WriteHeader() { return output_.WriteHeader(flatView_); }

bool Conversion::MakeEncoderFrames() { return output_.MakeEncoderFrames(); }

bool Conversion::MakeYuvScaler() { return output_.MakeYuvScaler(unwarp_.placement()); }

bool Conversion::MakeCanvas() {
  unwarp_.MakeCanvas();
  return true;
}

// The engine reads the lens square alone; where the conversion into BGR gives the
// same bytes for part of a picture, the rest is not converted.
bool Conversion::ConvertOnlyTheLens() {
  bgr_.ConvertOnly(unwarp_.engine().lensSquare());
  return true;
}

// What the first-picture phase held back, then every further packet, then what the
// decoder and the encoder still hold. A copied packet that cannot be written halts
// the output: reading ends, and nothing read after that packet is written, counted
// or shown. False only when stopped.
bool Conversion::RunFrameLoop() {
  output_.Start(settings_.Get().outputPath);
  AwaitTheEnd();
  QueueHeldBackOutput();
  if (Packet packet(av_packet_alloc()); packet) {
    ReadToTheEnd(*packet);
  } else {
    // Nothing more can be read, so the output lacks the rest of the input.
    output_.FailFrame(nullptr, FailureSide::Output);
  }
  ShowOutputMessages();
  if (!context_.Stopped() && !output_.Halted()) {
    if (!input_.Decode(nullptr, encodePicture_)) output_.FailFrame(nullptr, FailureSide::Input);
    output_.QueueDrain();
  }
  FinishOutput();
  return !context_.Stopped();
}

// Every stream that is written, covers aside: they have no time.
void Conversion::AwaitTheEnd() {
  std::vector<int> written;
  const AVFormatContext& input = input_.format();
  for (unsigned index = 0; index < input.nb_streams; ++index) {
    const bool cover = (input.streams[index]->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0;
    if (!cover && output_.RoleOf(static_cast<int>(index)) != StreamRole::LeaveOut) {
      written.push_back(static_cast<int>(index));
    }
  }
  span_.AwaitEndOf(std::move(written));
}

void Conversion::QueueHeldBackOutput() {
  FirstPictures& firstPictures = opening_.firstPictures();
  const bool decoded = firstPictures.PicturesKept();
  for (FirstPictures::HeldPacket& held : firstPictures.TakePackets()) {
    if (context_.Stopped()) break;
    if (decoded && input_.IsConvertedVideo(*held.packet)) {
      HandleDecodedPacket(held);
    } else {
      HandlePacket(*held.packet, false);
    }
  }
}

// As HandlePacket decodes a packet of the converted video, with the pictures the
// first-picture phase decoded from it.
void Conversion::HandleDecodedPacket(const FirstPictures::HeldPacket& held) {
  if (held.packet->size == 0 || videoEnded_) return;
  for (const Frame& picture : held.pictures) EncodePicture(*picture);
  if (held.decodeFailed) output_.FailFrame(nullptr, FailureSide::Input);
}

void Conversion::ReadToTheEnd(AVPacket& packet) {
  for (;;) {
    ShowOutputMessages();
    if (context_.Stopped() || output_.Halted() || span_.EveryStreamEnded() ||
        !input_.ReadPacket(packet)) {
      return;
    }
    HandlePacket(packet, true);
    av_packet_unref(&packet);
  }
}

void Conversion::HandlePacket(AVPacket& packet, bool countVideo) {
  const StreamRole role = output_.RoleOf(packet.stream_index);
  if (role == StreamRole::ConvertedVideo) {
    if (countVideo) input_.CountVideoPacket(packet);
    // A damaged packet costs that packet: counted, and nothing shown until the end.
    if (packet.size > 0 && !videoEnded_ && !input_.Decode(&packet, encodePicture_)) {
      output_.FailFrame(nullptr, FailureSide::Input);
    }
    return;
  }
  if (role == StreamRole::LeaveOut) return;
  const AVStream& stream = input_.stream(packet.stream_index);
  const AVRational timeBase = stream.time_base;
  if (!span_.Keeps(packet, timeBase, stream.codecpar->codec_type == AVMEDIA_TYPE_VIDEO)) return;
  span_.MoveToStart(packet, timeBase);
  switch (role) {
    case StreamRole::Copy:
      output_.QueueCopiedPacket(packet, timeBase);
      break;
    case StreamRole::EncodeAac:
    case StreamRole::ConvertToMovText:
      output_.QueueConvertedPacket(packet);
      break;
    case StreamRole::ConvertedVideo:
    case StreamRole::LeaveOut:
      break;
  }
}

void Conversion::EncodePicture(const AVFrame& picture) {
  if (!span_.Whole()) {
    const AVRational timeBase = input_.videoStream().time_base;
    const TimeSpan::Place place = span_.PlaceOf(picture.best_effort_timestamp, timeBase);
    if (place == TimeSpan::Place::After) {
      videoEnded_ = true;
      span_.Reached(input_.videoStreamIndex(), picture.best_effort_timestamp, timeBase);
    }
    if (place != TimeSpan::Place::Inside) return;
  }
  const cv::Mat image = bgr_.ToBgr(picture);
  const cv::Mat* unwarped =
      image.empty() ? nullptr : unwarp_.Unwarp(image, PictureSeconds(picture));
  // The picture is lost, the file stays sound.
  if (!unwarped) {
    output_.FailFrame(nullptr, FailureSide::Input);
    return;
  }
  output_.QueuePicture(*unwarped, picture);
  pictures_.Written(picture);
}

double Conversion::PictureSeconds(const AVFrame& picture) {
  const AVStream& stream = input_.videoStream();
  if (picture.best_effort_timestamp != AV_NOPTS_VALUE) {
    pictureSeconds_ = span_.SecondsOf(picture.best_effort_timestamp, stream.time_base);
  } else {
    const AVRational rate = stream.r_frame_rate.num > 0 && stream.r_frame_rate.den > 0
                                ? stream.r_frame_rate
                                : AVRational{25, 1};
    pictureSeconds_ += 1.0 / av_q2d(rate);
  }
  return pictureSeconds_;
}

void Conversion::ShowOutputMessages() {
  for (const std::string& text : output_.TakeMessages()) context_.Report(text);
}

void Conversion::FinishOutput() {
  for (const std::string& text : output_.Finish()) context_.Report(text);
}

bool Conversion::ShowFailureSummary() {
  if (const std::int32_t failed = output_.failures().total(); failed > 0) {
    context_.Report(std::to_string(failed) + messages::kFramesFailed);
  }
  return true;
}

bool Conversion::WriteTrailer() {
  trailerWritten_ = output_.WriteTrailer(settings_.Get().outputPath);
  return trailerWritten_;
}

}  // namespace vistorb
