// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversion/OpeningSteps.h"

#include <system_error>
#include <utility>

#include "common/Messages.h"
#include "conversion/PictureTally.h"

namespace vistorb {

const char* LensVerdict(InputChoice::Kind input, const UnwarpStep& unwarp, bool unwraps) {
  if (input == InputChoice::Kind::Photo) {
    return unwarp.FoundLens() && unwraps ? nullptr : messages::kNoLensInPhoto;
  }
  if (!unwarp.HasEngine()) return messages::kNoPicture;
  return unwarp.FoundLens() ? nullptr : messages::kNoLens;
}

const cv::Mat* UnwrapFirstPicture(UnwarpStep& unwarp, const cv::Mat& picture, double seconds) {
  unwarp.MakeCanvas();
  return unwarp.Unwarp(picture, seconds);
}

OpeningSteps::OpeningSteps(ConversionContext& context, const SharedSettings& settings,
                           const TranscodeOptions& options, const ThreadPlan& threads,
                           Purpose purpose)
    : context_(context),
      settings_(settings),
      inputChoice_(options.input),
      unwarpChoice_(options.unwarp),
      purpose_(purpose),
      threads_(threads),
      input_(context, options.input),
      bgr_(context, options.input,
           {.scaler = threads.scalerThreads, .toneMapping = threads.toneMappingThreads}),
      firstPictures_(context, input_) {}

bool OpeningSteps::Open(const std::string& path, std::unique_ptr<OpenedInput> opened) {
  path_ = path;
  opened_ = std::move(opened);
  using Step = bool (OpeningSteps::*)();
  static constexpr Step steps[] = {
      &OpeningSteps::OpenInput,
      &OpeningSteps::FindVideoStream,
      &OpeningSteps::FitThreadsToClip,
      &OpeningSteps::OpenDecoder,
      &OpeningSteps::SeekToStart,
      &OpeningSteps::PrepareBgrConversion,
      &OpeningSteps::AllocateDecodedFrame,
  };
  for (Step step : steps) {
    if (!(this->*step)()) return false;
  }
  return true;
}

bool OpeningSteps::OpenInput() { return input_.Open(path_, std::move(opened_)); }

bool OpeningSteps::FindVideoStream() {
  if (!input_.FindVideoStream()) return false;
  span_ = TimeSpan(inputChoice_, input_.videoStream());
  lensSearch_.emplace(input_.videoStream(), unwarpChoice_, unwarp_, span_);
  return true;
}

bool OpeningSteps::FitThreadsToClip() {
  PictureTally pictures;
  pictures.Expect(input_.format(), input_.videoStream(), span_);
  threads_ = ForPictures(threads_, pictures.Counts().expected);
  return true;
}

bool OpeningSteps::OpenDecoder() {
  return input_.OpenDecoder(threads_.decoderThreads,
                            [this](const AVStream& stream) { return bgr_.AcceptStream(stream); });
}

bool OpeningSteps::SeekToStart() {
  input_.SeekToStart(span_);
  return true;
}

// The result is not needed: a missing conversion is made per picture. It is made
// on a thread of its own while the first pictures are read and decoded (its scaler's
// slices take a few milliseconds to set up); the first of them waits for it.
bool OpeningSteps::PrepareBgrConversion() {
  const std::optional<BgrPictures::Announced> announced =
      BgrPictures::AnnouncedBy(input_.decoder());
  if (!announced) return true;
  try {
    preparingBgr_ = std::jthread([this, format = *announced] {
      try {
        bgr_.Prepare(format);
      } catch (...) {
        // Left unprepared: the first picture makes its conversion, and a failure
        // there is the conversion's.
      }
    });
  } catch (const std::system_error&) {
    bgr_.Prepare(*announced);
  }
  return true;
}

BgrPictures& OpeningSteps::PreparedBgr() {
  if (preparingBgr_.joinable()) preparingBgr_.join();
  return bgr_;
}

bool OpeningSteps::AllocateDecodedFrame() { return input_.AllocateDecodedFrame(); }

bool OpeningSteps::ReadFirstPictures() {
  // A picture before the span's start does nothing in the frame loop.
  const FirstPictures::Result result =
      firstPictures_.Read([this](const AVFrame& decoded) { return LookForLens(decoded); },
                          [this](const AVFrame& decoded) { return lensSearch_->LooksAt(decoded); });
  // The conversion goes on with the BGR conversion.
  PreparedBgr();
  if (result == FirstPictures::Result::Ended) return false;
  // Pictures without a lens leave it to the check after the phase to say so.
  if (result == FirstPictures::Result::NoPicture && !unwarp_.HasEngine()) return CheckLensFound();
  return true;
}

// Without a picture or without a lens, the conversion stops before any output exists.
bool OpeningSteps::CheckLensFound() {
  const char* verdict = LensVerdict(InputChoice::Kind::Video, unwarp_);
  if (verdict == nullptr) return true;
  context_.Report(verdict);
  return false;
}

bool OpeningSteps::LookForLens(const AVFrame& decoded) {
  if (!lensSearch_->LooksAt(decoded)) return false;
  const cv::Mat image = PreparedBgr().ToBgr(decoded);
  const bool tells = purpose_ == Purpose::Conversion;
  if (tells && !image.empty() && !unwarp_.HasEngine()) {
    context_.events().InputAttributesKnown({.width = decoded.width, .height = decoded.height});
  }
  // The BGR picture lasts until the next one; a picture that could not be converted
  // makes no engine, and the one kept stays.
  if (!tells && !image.empty()) {
    picture_ = image.clone();
    if (decoded.best_effort_timestamp != AV_NOPTS_VALUE) {
      pictureSeconds_ =
          span_.SecondsOf(decoded.best_effort_timestamp, input_.videoStream().time_base);
    }
  }
  const ConversionSettings settings = settings_.Get();
  const bool searchEnds =
      lensSearch_->Consider(decoded, tells || image.empty() ? image : picture_, settings);
  if (tells && searchEnds) {
    context_.events().OutputAttributesKnown(
        {.width = unwarp_.width(), .height = unwarp_.height(), .path = settings.outputPath});
  }
  return searchEnds;
}

}  // namespace vistorb
