// SPDX-License-Identifier: GPL-3.0-or-later
#include "transcode/Conversion.h"

#include <utility>

#include "transcode/Messages.h"

namespace vistorb {

Conversion::Conversion(ConversionEvents& events, const SharedSettings& settings,
                       const TranscodeOptions& options, std::stop_token stop)
    : settings_(settings),
      unwarpChoice_(options.unwarp),
      context_(events, std::move(stop)),
      input_(context_, options.input),
      firstPictures_(context_, input_),
      output_(context_, options.encoder) {}

TranscodeEnd Conversion::Run(const std::string& inPath, const std::string& outPath) {
  inPath_ = inPath;
  outPath_ = outPath;
  using Step = bool (Conversion::*)();
  static constexpr Step steps[] = {
      &Conversion::ResetProgress,        &Conversion::OpenInput,
      &Conversion::OpenDecoder,          &Conversion::PrepareBgrConversion,
      &Conversion::AllocateDecodedFrame, &Conversion::ReadFirstPictures,
      &Conversion::DumpInputFormat,      &Conversion::CheckLensFound,
      &Conversion::MakeOutputContext,    &Conversion::MakeOutputStreams,
      &Conversion::CarryMetadata,        &Conversion::DumpOutputFormat,
      &Conversion::OpenOutputFile,       &Conversion::WriteHeader,
      &Conversion::MakeEncoderFrames,    &Conversion::MakeYuvScaler,
      &Conversion::MakeCanvas,           &Conversion::RunFrameLoop,
      &Conversion::ShowFailureSummary,   &Conversion::WriteTrailer,
  };
  for (Step step : steps) {
    if (!(this->*step)()) break;
  }
  FinishOutput();
  return {.result = Result(),
          .lostPictures = output_.failures().input,
          .reason = context_.firstReport()};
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

bool Conversion::OpenInput() { return input_.Open(inPath_); }

bool Conversion::OpenDecoder() {
  if (!input_.OpenDecoder()) return false;
  lensSearch_.emplace(input_.videoStream(), unwarpChoice_, unwarp_);
  return true;
}

// The result is not needed: a missing conversion is made per picture.
bool Conversion::PrepareBgrConversion() {
  input_.PrepareBgrConversion();
  return true;
}

bool Conversion::AllocateDecodedFrame() { return input_.AllocateDecodedFrame(); }

bool Conversion::ReadFirstPictures() {
  const FirstPictures::Result result =
      firstPictures_.Read([this](const AVFrame& picture) { return LookForLens(picture); });
  if (result == FirstPictures::Result::Ended) return false;
  // Pictures without a lens leave it to the check after the phase to say so.
  if (result == FirstPictures::Result::NoPicture && !unwarp_.HasEngine()) {
    context_.Report(messages::kNoPicture);
    return false;
  }
  return true;
}

bool Conversion::LookForLens(const AVFrame& picture) {
  const cv::Mat image = input_.ToBgr(picture);
  if (!image.empty() && !unwarp_.HasEngine()) {
    context_.events().InputAttributesKnown({.width = picture.width, .height = picture.height});
  }
  const ConversionSettings settings = settings_.Get();
  const bool searchEnds = lensSearch_->Consider(picture, image, settings);
  if (searchEnds) {
    context_.events().OutputAttributesKnown(
        {.width = unwarp_.width(), .height = unwarp_.height(), .path = settings.outputPath});
  }
  return searchEnds;
}

bool Conversion::DumpInputFormat() {
  input_.DumpFormat();
  return true;
}

// A first picture that could not be converted gives no engine, and one without a lens
// a 0 x 0 engine, which can unwrap nothing; either way, stop before any output exists.
bool Conversion::CheckLensFound() {
  if (!unwarp_.HasEngine()) {
    context_.Report(messages::kNoPicture);
    return false;
  }
  if (!unwarp_.FoundLens()) {
    context_.Report(messages::kNoLens);
    return false;
  }
  return true;
}

bool Conversion::MakeOutputContext() { return output_.MakeContext(outPath_); }

bool Conversion::MakeOutputStreams() {
  // The colours of the picture the engine was made from stand for the video's.
  return output_.MakeStreams(input_.format(), input_.decoder(), input_.videoStreamIndex(),
                             unwarp_.width(), unwarp_.height(),
                             OutputColours(input_.colours(), unwarp_.width()));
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

bool Conversion::WriteHeader() { return output_.WriteHeader(); }

bool Conversion::MakeEncoderFrames() { return output_.MakeEncoderFrames(); }

bool Conversion::MakeYuvScaler() { return output_.MakeYuvScaler(unwarp_.placement()); }

bool Conversion::MakeCanvas() {
  unwarp_.MakeCanvas();
  return true;
}

// What the first-picture phase held back, then every further packet, then what the
// decoder and the encoder still hold. A copied packet that cannot be written halts
// the output: reading ends, and nothing read after that packet is written, counted
// or shown. False only when stopped.
bool Conversion::RunFrameLoop() {
  output_.Start();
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

void Conversion::QueueHeldBackOutput() {
  for (Packet& packet : firstPictures_.TakePackets()) {
    if (context_.Stopped()) break;
    HandlePacket(*packet, false);
  }
}

void Conversion::ReadToTheEnd(AVPacket& packet) {
  for (;;) {
    ShowOutputMessages();
    if (context_.Stopped() || output_.Halted() || !input_.ReadPacket(packet)) return;
    HandlePacket(packet, true);
    av_packet_unref(&packet);
  }
}

void Conversion::HandlePacket(AVPacket& packet, bool countVideo) {
  switch (output_.RoleOf(packet.stream_index)) {
    case StreamRole::ConvertedVideo: {
      if (countVideo) input_.CountVideoPacket();
      // A damaged packet costs that packet: counted, and nothing shown until the end.
      if (packet.size > 0 && !input_.Decode(&packet, encodePicture_)) {
        output_.FailFrame(nullptr, FailureSide::Input);
      }
      break;
    }
    case StreamRole::Copy:
      output_.QueueCopiedPacket(packet, input_.stream(packet.stream_index).time_base);
      break;
    case StreamRole::EncodeAac:
    case StreamRole::ConvertToMovText:
      output_.QueueConvertedPacket(packet);
      break;
    case StreamRole::LeaveOut:
      break;
  }
}

void Conversion::EncodePicture(const AVFrame& picture) {
  const cv::Mat image = input_.ToBgr(picture);
  const cv::Mat* unwarped = image.empty() ? nullptr : unwarp_.Unwarp(image);
  // The picture is lost, the file stays sound.
  if (!unwarped) {
    output_.FailFrame(nullptr, FailureSide::Input);
    return;
  }
  output_.QueuePicture(*unwarped, picture);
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
  trailerWritten_ = output_.WriteTrailer();
  return trailerWritten_;
}

}  // namespace vistorb
