// SPDX-License-Identifier: GPL-3.0-or-later
// One conversion of one input file into one output file. Run() takes the steps in
// order, each on one of the three parts that follow the data: the input side
// (demultiplexer, decoder, conversion to BGR, the first-picture phase), the unwarp
// step (engine and canvas) and the output side (encoder, multiplexer, the other
// streams, the writing thread, timing). The steps up to the lens's verdict are the
// opening steps (conversion/OpeningSteps.h), which the preview takes too. Each part
// owns its objects; the conversion's end is their destruction, in reverse order of
// creation.
//
// Threads: made, run and destroyed on the job's worker thread. During the frame loop
// the encoder and every write to the multiplexer run on the output side's own thread,
// fed in reading order; it is joined before the loop ends. Every event, those of the
// output side included, is reported from the worker thread. The stop token may be triggered from
// any thread; it ends both threads, the frame loop and any blocking FFmpeg I/O.
#pragma once

#include <cstdint>
#include <stop_token>
#include <string>

#include "common/ConversionContext.h"
#include "conversion/ConvertVideo.h"
#include "conversion/OpeningSteps.h"
#include "conversion/PictureTally.h"
#include "input/InputSide.h"
#include "input/TimeSpan.h"
#include "output/OutputSide.h"
#include "picture/BgrPictures.h"
#include "picture/UnwarpStep.h"
#include "plan/ThreadPlan.h"
#include "services/ConversionEvents.h"
#include "settings/ConversionSettings.h"

namespace vistorb {

class Conversion {
 public:
  // threads: the conversion's plan, whose counts each part is handed.
  Conversion(ConversionEvents& events, const SharedSettings& settings,
             const TranscodeOptions& options, const ThreadPlan& threads, std::stop_token stop);
  Conversion(const Conversion&) = delete;
  Conversion& operator=(const Conversion&) = delete;

  // The whole conversion. Call once; the parts are released when the conversion goes.
  // opened: the input as the probe opened it, when it was handed over.
  TranscodeEnd Run(const std::string& inPath, const std::string& outPath,
                   const InputHandover& opened = {});

 private:
  // The steps of Run, in order. Each returns false when the conversion stops.
  bool ResetProgress();
  bool OpenInput();
  bool ReadFirstPictures();
  bool DumpInputFormat();
  bool CheckLensFound();
  bool NoteOutputLevel();
  bool MakeOutputContext();
  bool MakeOutputStreams();
  bool CarryMetadata();
  bool DumpOutputFormat();
  bool OpenOutputFile();
  bool WriteHeader();
  bool MakeEncoderFrames();
  bool MakeYuvScaler();
  bool MakeCanvas();
  bool ConvertOnlyTheLens();
  bool RunFrameLoop();
  bool ShowFailureSummary();
  bool WriteTrailer();

  TranscodeResult Result() const;

  // The frame loop, reading side.
  void AwaitTheEnd();
  void QueueHeldBackOutput();
  // Reads and handles packets until the input ends, the output halts or a stop.
  void ReadToTheEnd(AVPacket& packet);
  // countVideo: false for a packet that was counted when it was first read.
  void HandlePacket(AVPacket& packet, bool countVideo);
  void HandleDecodedPacket(const FirstPictures::HeldPacket& held);
  // The road of one picture: to BGR, through the engine, to the output side. A
  // picture outside the span goes nowhere.
  void EncodePicture(const AVFrame& picture);
  // The picture's time in the input, where a moving view looks: its timestamp's,
  // else one picture (at the stream's rate) after the picture before.
  double PictureSeconds(const AVFrame& picture);
  // Shows, in their order, the messages the output side has left.
  void ShowOutputMessages();
  void FinishOutput();

  const SharedSettings& settings_;
  const EncoderChoice::Codec codec_;
  // A flat view's video gets no metadata step.
  const bool flatView_;
  PictureTally pictures_;
  bool videoEnded_ = false;      // a picture after the span's end has been decoded
  double pictureSeconds_ = 0.0;  // of the picture last unwrapped
  std::string inPath_;
  std::string outPath_;
  InputHandover opened_;
  bool trailerWritten_ = false;
  // The frame loop's handler of every decoded picture, made once.
  const InputSide::PictureHandler encodePicture_ = [this](const AVFrame& picture) {
    EncodePicture(picture);
  };

  // Made in this order, destroyed in the reverse one.
  ConversionContext context_;
  OpeningSteps opening_;
  // The opening steps' parts, which the frame loop goes on with.
  InputSide& input_;
  BgrPictures& bgr_;
  UnwarpStep& unwarp_;
  TimeSpan& span_;
  OutputSide output_;
};

}  // namespace vistorb
