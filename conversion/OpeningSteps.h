// SPDX-License-Identifier: GPL-3.0-or-later
// The opening steps of a conversion, which its preview takes as they are: the input
// opened and its streams read, the converted stream found and the thread plan fitted
// to its length, its decoder, the seek to the span's start, the conversion into BGR made ready,
// then the first-picture phase with the lens search, and the verdict on what the search found. A
// photo, whose one picture is decoded on its own, has it looked at by the same engine step and
// judged by the same verdict.
//
// Threads: the conversion's reading side (the job's worker thread) only.
#pragma once

#include <memory>
#include <opencv2/core.hpp>
#include <optional>
#include <string>
#include <thread>

#include "common/ConversionContext.h"
#include "common/TranscodeOptions.h"
#include "conversion/FirstPictures.h"
#include "conversion/LensSearch.h"
#include "input/InputSide.h"
#include "input/OpenedInput.h"
#include "input/TimeSpan.h"
#include "picture/BgrPictures.h"
#include "picture/UnwarpStep.h"
#include "plan/ThreadPlan.h"
#include "settings/ConversionSettings.h"

namespace vistorb {

// Why a conversion stops once its lens search is over, as the user reads it; null
// when it goes on. A video's search that made no engine decoded no picture it could
// convert; one whose engine is 0 x 0 found no lens. A photo has one picture: no engine
// that unwraps it (unwraps: its canvas could be made, where the caller made one) is
// no lens.
const char* LensVerdict(InputChoice::Kind input, const UnwarpStep& unwarp, bool unwraps = true);

// The canvas of the picture the engine was made from: the canvas made, the picture
// unwrapped into it, a moving view looking where it does at seconds (the picture's
// time in the input). Null when the engine failed.
const cv::Mat* UnwrapFirstPicture(UnwarpStep& unwarp, const cv::Mat& picture, double seconds = 0.0);

class OpeningSteps {
 public:
  // A conversion tells its input's and its output's attributes as the search finds
  // them. A preview writes no output: it tells neither, and keeps the picture the
  // engine was made from for its sheet.
  enum class Purpose { Conversion, Preview };

  // The settings are read for each picture the search looks at: the engine takes
  // those of its moment.
  OpeningSteps(ConversionContext& context, const SharedSettings& settings,
               const TranscodeOptions& options, const ThreadPlan& threads, Purpose purpose);
  OpeningSteps(const OpeningSteps&) = delete;
  OpeningSteps& operator=(const OpeningSteps&) = delete;

  // The steps, in this order; each returns false when the conversion stops (told).
  // Open: the input up to its first packet, decoder and frame ready; opened, when
  // not null, is the same file as the probe opened it.
  bool Open(const std::string& path, std::unique_ptr<OpenedInput> opened = nullptr);
  // The first-picture phase; an input that ended without a picture the engine could
  // be made from gets its verdict here.
  bool ReadFirstPictures();
  bool CheckLensFound();

  InputSide& input() { return input_; }
  BgrPictures& bgr() { return bgr_; }
  FirstPictures& firstPictures() { return firstPictures_; }
  UnwarpStep& unwarp() { return unwarp_; }
  // Of the input, once its video stream is found.
  TimeSpan& span() { return span_; }
  // The conversion's thread plan, fitted to the clip's length once its video stream
  // is found.
  const ThreadPlan& threads() const { return threads_; }
  // A preview's: the BGR picture the engine was made from, and its time in the input.
  const cv::Mat& picture() const { return picture_; }
  double pictureSeconds() const { return pictureSeconds_; }

 private:
  // The steps of Open, in order.
  bool OpenInput();
  bool FindVideoStream();
  bool FitThreadsToClip();
  bool OpenDecoder();
  bool SeekToStart();
  bool PrepareBgrConversion();
  bool AllocateDecodedFrame();

  // The lens search's look at one decoded picture; true once the search ends.
  bool LookForLens(const AVFrame& decoded);
  // The BGR conversion, once its preparation (PrepareBgrConversion) has ended.
  BgrPictures& PreparedBgr();

  ConversionContext& context_;
  const SharedSettings& settings_;
  const InputChoice inputChoice_;
  const UnwarpChoice unwarpChoice_;
  const Purpose purpose_;
  ThreadPlan threads_;
  std::string path_;
  std::unique_ptr<OpenedInput> opened_;  // until the input side takes it
  TimeSpan span_;
  cv::Mat picture_;
  double pictureSeconds_ = 0.0;

  // Made in this order, destroyed in the reverse one.
  InputSide input_;
  BgrPictures bgr_;
  std::jthread preparingBgr_;  // while the BGR conversion is made ready
  FirstPictures firstPictures_;
  UnwarpStep unwarp_;
  std::optional<LensSearch> lensSearch_;  // once the decoder is open
};

}  // namespace vistorb
