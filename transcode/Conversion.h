// SPDX-License-Identifier: GPL-3.0-or-later
// One conversion of one input file into one output file. Run() takes the steps in
// order, each on one of the three parts that follow the data: the input side
// (demultiplexer, decoder, conversion to BGR, the first-picture phase), the unwarp
// step (engine and canvas) and the output side (encoder, multiplexer, the other
// streams, the writing thread, timing). Each part owns its objects; the conversion's
// end is their destruction, in reverse order of creation, and then the Open button
// is given back.
//
// Threads: made, run and destroyed on the job's worker thread. During the frame loop
// the encoder and every write to the multiplexer run on the output side's own thread,
// fed in reading order; it is joined before the loop ends. Messages of the output
// side are shown from the worker thread. The stop token may be triggered from any
// thread; it ends both threads, the frame loop and any blocking FFmpeg I/O.
#pragma once

#include <cstdint>
#include <stop_token>
#include <string>

#include "services/WindowServices.h"
#include "settings/ConversionSettings.h"
#include "transcode/ConversionContext.h"
#include "transcode/ConvertVideo.h"
#include "transcode/FirstPictures.h"
#include "transcode/InputSide.h"
#include "transcode/OutputSide.h"
#include "transcode/UnwarpStep.h"

namespace vistorb {

class Conversion {
 public:
  Conversion(WindowServices& window, const SharedSettings& settings,
             const TranscodeOptions& options, std::stop_token stop);
  Conversion(const Conversion&) = delete;
  Conversion& operator=(const Conversion&) = delete;

  // The whole conversion. Call once; the parts are released when the conversion goes.
  TranscodeResult Run(const std::string& inPath, const std::string& outPath);

 private:
  // Enables the Open button when destroyed: after every part, on every path.
  class OpenButtonGiveBack {
   public:
    explicit OpenButtonGiveBack(WindowServices& window) : window_(window) {}
    OpenButtonGiveBack(const OpenButtonGiveBack&) = delete;
    OpenButtonGiveBack& operator=(const OpenButtonGiveBack&) = delete;
    ~OpenButtonGiveBack() { window_.EnableOpenButton(true); }

   private:
    WindowServices& window_;
  };

  // The steps of Run, in order. Each returns false when the conversion stops.
  bool ResetProgress();
  bool OpenInput();
  bool OpenDecoder();
  bool PrepareBgrConversion();
  bool AllocateDecodedFrame();
  bool ReadFirstPictures();
  bool DumpInputFormat();
  bool CheckLensFound();
  bool MakeOutputContext();
  bool MakeOutputStreams();
  bool CarryMetadata();
  bool DumpOutputFormat();
  bool OpenOutputFile();
  bool WriteHeader();
  bool MakeEncoderFrames();
  bool MakeYuvScaler();
  bool MakeCanvas();
  bool RunFrameLoop();
  bool ShowFailureSummary();
  bool WriteTrailer();

  // The first-picture phase: an engine is made from each picture, with the settings
  // of that moment, until one finds the lens or the pictures have run for the time
  // the lens is looked for. The input size is shown with the first picture, the
  // output size with the engine kept. True once the search ends.
  bool LookForLens(const AVFrame& picture);
  // Of the picture, since the first one seen.
  double SecondsIntoTheVideo(const AVFrame& picture);

  // The frame loop, reading side.
  void QueueHeldBackOutput();
  // Reads and handles packets until the input ends, the output halts or a stop.
  void ReadToTheEnd(AVPacket& packet);
  // countVideo: false for a packet that was counted when it was first read.
  void HandlePacket(AVPacket& packet, bool countVideo);
  // The road of one picture: to BGR, through the engine, to the output side.
  void EncodePicture(const AVFrame& picture);
  // Shows, in their order, the messages the output side has left.
  void ShowOutputMessages();
  void FinishOutput();

  const SharedSettings& settings_;
  const LensChoice lens_;
  std::string inPath_;
  std::string outPath_;
  bool trailerWritten_ = false;
  // The lens search.
  std::int64_t firstTimestamp_ = AV_NOPTS_VALUE;
  int picturesSeen_ = 0;
  // The frame loop's handler of every decoded picture, made once.
  const InputSide::PictureHandler encodePicture_ = [this](const AVFrame& picture) {
    EncodePicture(picture);
  };

  // Made in this order, destroyed in the reverse one.
  ConversionContext context_;
  OpenButtonGiveBack openButton_;
  InputSide input_;
  FirstPictures firstPictures_;
  UnwarpStep unwarp_;
  OutputSide output_;
  const Sampling sampling_;
};

}  // namespace vistorb
