// One conversion of one input file into one output file, and everything it owns:
// the demultiplexer and multiplexer, the decoder and the encoder, both scalers, the
// BGR buffer, the frames and the unwarp engine. Run() takes the steps in order;
// CloseConversion() is the common end of every one of them.
//
// Threads: made, run and destroyed on the job's worker thread. During the frame loop
// the encoder and every write to the multiplexer run on a second thread of the
// conversion's own (the output side), fed through an OutputQueue in reading order;
// it is joined before the loop ends and before anything is released. Messages of the
// output side are shown from the worker thread. The stop token may be triggered from
// any thread; it ends both threads, the frame loop and any blocking FFmpeg I/O.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "services/WindowServices.h"
#include "settings/ConversionSettings.h"
#include "transcode/BlackCanvas.h"
#include "transcode/ConvertVideo.h"
#include "transcode/FfmpegPtr.h"
#include "transcode/OutputQueue.h"
#include "unwarp/UnwarpEngine.h"

namespace vistorb {

class Conversion {
 public:
  Conversion(WindowServices& window, const SharedSettings& settings,
             const TranscodeOptions& options, std::stop_token stop);
  Conversion(const Conversion&) = delete;
  Conversion& operator=(const Conversion&) = delete;
  // Runs CloseConversion unless it has run.
  ~Conversion();

  // The whole conversion, ending with CloseConversion. Call once.
  TranscodeResult Run(const std::string& inPath, const std::string& outPath);

  // Releases the coding objects, closes the input, closes the output's I/O, frees
  // the output, releases the engine and enables the Open button. Acts once; later
  // calls do nothing.
  void CloseConversion();

 private:
  using PictureHandler = void (Conversion::*)(const AVFrame& picture);

  // The steps of Run, in order. Each returns false when the conversion stops.
  bool ResetState();
  bool OpenInput();
  bool OpenDecoder();
  bool PrepareBgrConversion();
  bool AllocateDecodedFrame();
  bool RunFirstFramePhase();
  bool DumpInputFormat();
  bool CheckLensFound();
  bool MakeOutputContext();
  bool MakeOutputStreams();
  bool DumpOutputFormat();
  bool OpenOutputFile();
  bool WriteHeader();
  bool MakeEncoderFrames();
  bool MakeYuvScaler();
  bool MakeCanvas();
  bool RunFrameLoop();
  bool ShowFailureSummary();
  bool WriteTrailer();

  // Step 5 for a given picture format; also rebuilds the conversion when a
  // picture's size or format differs from what it was made for.
  bool PrepareBgrConversion(int width, int height, AVPixelFormat format, AVColorRange range);

  // The first-frame phase.
  void HoldBackPicture(const AVFrame& picture);
  void CreateUnwarpEngine(const AVFrame& firstPicture);

  // Output streams.
  bool MakeVideoOutputStream(const AVStream& input);
  bool MakeCopiedOutputStream(const AVStream& input);
  bool OpenVideoEncoder(const AVCodec& encoder, const AVStream& input);

  // The frame loop, reading side (the worker thread).
  void StartOutput();
  // Closes the queue, joins the output side and shows what it left to show.
  void FinishOutput();
  // Shows the output side's messages; false once the output has halted.
  bool OutputGoesOn();
  void QueueHeldBackOutput();
  void HandlePacket(AVPacket& packet);
  void QueueCopiedPacket(AVPacket& packet);
  void CountVideoPacket();
  // Sends one packet (null: drains the decoder) and hands every picture to handler.
  void Decode(const AVPacket* packet, PictureHandler handler);
  void EncodePicture(const AVFrame& picture);
  bool ConvertToBgr(const AVFrame& picture);
  // The picture's canvas: the black canvas with its placement rows written, or,
  // without one, the engine's whole canvas. Null when the engine failed.
  const cv::Mat* UnwarpPicture(const cv::Mat& image);
  std::int64_t PictureTimestamp(const AVFrame& picture);
  // Its own, or else the stream's nominal one (0 when the stream has no frame rate).
  std::int64_t PictureDuration(const AVFrame& picture) const;
  // A failed frame (message: what to show, or null). During the frame loop it goes
  // to the output side, which counts and shows it in its place, and drops it once
  // the output has halted, as if the loop had ended there.
  void FailFrame(const char* message);

  // The frame loop, output side (its own thread).
  void RunOutput();
  void WriteOutputItem(OutputItem& item);
  void WriteCopiedPacket(AVPacket& packet);
  // Sends one frame (null: drains the encoder) and writes every packet it returns.
  void Encode(const AVFrame* frame);
  void WriteEncodedPacket(AVPacket& packet);
  // A failure of the output side: counted now, shown by the worker thread.
  void FailOutput(const char* message);

  void ReleaseCodingObjects();
  void Report(const std::string& text);
  void CountFailure() { ++failedFrames_; }
  bool Stopped() const { return stop_.stop_requested(); }
  static int Interrupted(void* stopToken);

  WindowServices& window_;
  const SharedSettings& settings_;
  const TranscodeOptions options_;
  const std::stop_token stop_;
  AVIOInterruptCB interrupt_{};

  std::string inPath_;
  std::string outPath_;
  bool closed_ = false;

  FormatInput inFormatCtx_;
  FormatOutput outFormatCtx_;
  const AVOutputFormat* outFormat_ = nullptr;  // borrowed from outFormatCtx_
  CodecContext videoDecoderCtx_;
  CodecContext videoEncoderCtx_;
  int videoStreamIndex_ = -1;

  SwsContextPtr toBgrScaler_;
  SwsContextPtr toYuvScaler_;
  AvBuffer bgrBuffer_;  // owns bgrPlanes_[0]
  std::uint8_t* bgrPlanes_[4] = {};
  int bgrLinesizes_[4] = {};
  int bgrWidth_ = 0;
  int bgrHeight_ = 0;
  AVPixelFormat bgrSourceFormat_ = AV_PIX_FMT_NONE;
  AVColorRange bgrSourceRange_ = AVCOL_RANGE_UNSPECIFIED;

  Frame decodedFrame_;
  // Two encoder frames: the reading side fills one while the encoder takes the other.
  std::vector<Frame> encoderFrames_;
  std::unique_ptr<UnwarpEngine> engine_;
  // The engine's output, reused from picture to picture: the placement rows of
  // canvas_, or the engine's own canvas in unwarped_ when canvas_ is empty.
  BlackCanvas canvas_;
  cv::Mat unwarped_;
  int outputWidth_ = 0;
  int outputHeight_ = 0;

  bool firstFramePending_ = true;
  // Read before the output exists, written once it does: copied packets in read
  // order, and the pictures decoded so far (the first one included).
  std::vector<Packet> heldBackPackets_;
  std::vector<Frame> heldBackPictures_;

  std::int64_t lastVideoTimestamp_ = AV_NOPTS_VALUE;
  std::int64_t lastVideoDuration_ = 0;
  // Durations of the pictures in the encoder, by timestamp: the encoder returns none,
  // and the muxer needs the last picture's to keep it. Output side only.
  std::map<std::int64_t, std::int64_t> pictureDurations_;
  std::int64_t nominalFrameDuration_ = 0;
  // The output streams' time bases once the header is written, for both sides.
  std::vector<AVRational> outputTimeBases_;
  // Written by the output side only while it runs.
  std::int32_t failedFrames_ = 0;
  bool trailerWritten_ = false;

  // Last, so that it is joined before any other member goes.
  std::unique_ptr<OutputQueue> outputQueue_;
  std::jthread outputThread_;
};

}  // namespace vistorb
