// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/SampleClip.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "common/FfmpegPtr.h"
#include "tools/LensPicture.h"
#include "tools/SampleTone.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/imgutils.h>
}

namespace vistorb {
namespace {

using Dictionary = std::unique_ptr<AVDictionary, Deleter<av_dict_free>>;
// The output file: closed on every path, before the muxer that writes to it is freed.
using OutputFile = std::unique_ptr<AVIOContext, Deleter<avio_closep>>;

constexpr int FFMPEG_OK = 0;

std::string LibraryError(const std::string& doing, int error) {
  char reason[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(error, reason, sizeof reason);
  return doing + ": " + reason;
}

std::string CheckOptions(const SampleClipOptions& options) {
  if (options.width <= 0 || options.height <= 0 || options.width % 2 != 0 ||
      options.height % 2 != 0) {
    return "width and height must be positive even numbers";
  }
  // Checked before the picture is painted, which takes memory of the picture's size.
  if (av_image_check_size(static_cast<unsigned>(options.width),
                          static_cast<unsigned>(options.height), 0, nullptr) < 0) {
    return "the picture size is too large";
  }
  if (options.framesPerSecond <= 0) return "the frame rate must be positive";
  if (options.frameCount <= 0) return "the clip needs at least one frame";
  if (options.lens && options.lensRadius == 0) return "the lens radius must not be 0";
  if (options.fullRange && options.codec == SampleClipOptions::Codec::Mpeg4) {
    return "MPEG-4 part 2 video cannot be full range";
  }
  if (options.audio && options.audioChannels != 1 && options.audioChannels != 2) {
    return "the audio has 1 or 2 channels";
  }
  return {};
}

bool IsFullRange(const SampleClipOptions& options) {
  return options.fullRange || options.codec == SampleClipOptions::Codec::Mjpeg;
}

sample::LensGeometry GeometryOf(const SampleClipOptions& options) {
  return {
      .width = options.width,
      .height = options.height,
      .lens = options.lens,
      .centreX = options.lensCentreX < 0 ? options.width / 2 : options.lensCentreX,
      .centreY = options.lensCentreY < 0 ? options.height / 2 : options.lensCentreY,
      .radius =
          options.lensRadius < 0 ? std::min(options.width, options.height) / 2 : options.lensRadius,
      .fullRange = IsFullRange(options),
  };
}

const AVCodec* FindVideoEncoder(SampleClipOptions::Codec codec) {
  switch (codec) {
    case SampleClipOptions::Codec::H264:
      return avcodec_find_encoder(AV_CODEC_ID_H264);
    case SampleClipOptions::Codec::Mpeg4:
      return avcodec_find_encoder_by_name("mpeg4");
    case SampleClipOptions::Codec::Mjpeg:
      return avcodec_find_encoder_by_name("mjpeg");
  }
  return nullptr;
}

// Opens the encoder with options that only some encoders know; the others are
// left unused, which the library tolerates.
int OpenEncoder(AVCodecContext& context, const AVCodec& codec) {
  AVDictionary* entries = nullptr;
  // Speed over size: the clip only has to be valid.
  av_dict_set(&entries, "preset", "ultrafast", 0);
  int result = avcodec_open2(&context, &codec, &entries);
  Dictionary unused(entries);  // what the encoder did not take
  return result;
}

class ClipWriter {
 public:
  explicit ClipWriter(const SampleClipOptions& options)
      : options_(options),
        picture_(GeometryOf(options)),
        totalSamples_(std::llround(static_cast<double>(options.frameCount) *
                                   sample::TONE_SAMPLE_RATE / options.framesPerSecond)) {}

  std::string Write(const std::string& path) {
    using Step = std::string (ClipWriter::*)();
    path_ = path;
    for (Step step :
         {&ClipWriter::MakeOutput, &ClipWriter::OpenVideoEncoder, &ClipWriter::OpenAudioEncoder,
          &ClipWriter::OpenFile, &ClipWriter::WriteHeader, &ClipWriter::WriteFrames,
          &ClipWriter::DrainEncoders, &ClipWriter::WriteTrailer, &ClipWriter::CloseFile}) {
      if (std::string error = (this->*step)(); !error.empty()) return error;
    }
    return {};
  }

  bool FileOpened() const { return fileOpened_; }

 private:
  std::string MakeOutput() {
    AVFormatContext* context = nullptr;
    int result = avformat_alloc_output_context2(&context, nullptr, nullptr, path_.c_str());
    if (result < 0) return LibraryError("no container for " + path_, result);
    output_.reset(context);
    packet_.reset(av_packet_alloc());
    if (!packet_) return "out of memory";
    return {};
  }

  std::string OpenVideoEncoder() {
    const AVCodec* codec = FindVideoEncoder(options_.codec);
    if (codec == nullptr) return "no encoder for the chosen video codec";
    videoEncoder_.reset(avcodec_alloc_context3(codec));
    if (!videoEncoder_) return "out of memory";
    AVCodecContext& encoder = *videoEncoder_;
    const bool fullRange = IsFullRange(options_);
    encoder.width = options_.width;
    encoder.height = options_.height;
    encoder.time_base = {1, options_.framesPerSecond};
    encoder.framerate = {options_.framesPerSecond, 1};
    encoder.color_range = fullRange ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
    encoder.pix_fmt = AV_PIX_FMT_YUV420P;
    if (options_.codec == SampleClipOptions::Codec::H264 && fullRange) {
      encoder.pix_fmt = AV_PIX_FMT_YUVJ420P;
    } else if (options_.codec == SampleClipOptions::Codec::Mjpeg) {
      encoder.pix_fmt = AV_PIX_FMT_YUVJ420P;
    }
    if (options_.codec != SampleClipOptions::Codec::H264) {
      // A fixed fine quantiser keeps the disc's levels close to what was painted.
      encoder.flags |= AV_CODEC_FLAG_QSCALE;
      encoder.global_quality = FF_QP2LAMBDA * 3;
    }
    return OpenStreamEncoder(encoder, *codec, videoStream_);
  }

  std::string OpenAudioEncoder() {
    if (!options_.audio) return {};
    const AVCodec* codec = avcodec_find_encoder_by_name("aac");
    if (codec == nullptr) return "no AAC encoder";
    audioEncoder_.reset(avcodec_alloc_context3(codec));
    if (!audioEncoder_) return "out of memory";
    AVCodecContext& encoder = *audioEncoder_;
    encoder.sample_fmt = AV_SAMPLE_FMT_FLTP;
    encoder.sample_rate = sample::TONE_SAMPLE_RATE;
    av_channel_layout_default(&encoder.ch_layout, options_.audioChannels);
    encoder.bit_rate = 64000 * options_.audioChannels;
    encoder.time_base = {1, sample::TONE_SAMPLE_RATE};
    return OpenStreamEncoder(encoder, *codec, audioStream_);
  }

  std::string OpenStreamEncoder(AVCodecContext& encoder, const AVCodec& codec, AVStream*& stream) {
    if (output_->oformat->flags & AVFMT_GLOBALHEADER) {
      encoder.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    int result = OpenEncoder(encoder, codec);
    if (result < 0) return LibraryError(std::string("could not open ") + codec.name, result);
    stream = avformat_new_stream(output_.get(), nullptr);
    if (stream == nullptr) return "out of memory";
    stream->time_base = encoder.time_base;
    result = avcodec_parameters_from_context(stream->codecpar, &encoder);
    if (result < 0) return LibraryError("stream parameters", result);
    return {};
  }

  std::string OpenFile() {
    if (output_->oformat->flags & AVFMT_NOFILE) return {};
    AVIOContext* file = nullptr;
    int result = avio_open(&file, path_.c_str(), AVIO_FLAG_WRITE);
    if (result < 0) return LibraryError("could not open " + path_, result);
    file_.reset(file);
    output_->pb = file;
    fileOpened_ = true;
    return {};
  }

  std::string WriteHeader() {
    int result = avformat_write_header(output_.get(), nullptr);
    if (result < 0) return LibraryError("could not write the header", result);
    return {};
  }

  std::string WriteFrames() {
    if (std::string error = MakeFrames(); !error.empty()) return error;
    for (int index = 0; index < options_.frameCount; ++index) {
      if (std::string error = WriteVideoFrame(index); !error.empty()) return error;
      // Audio keeps pace with the video, so the muxer never has to hold much back.
      if (std::string error = WriteAudioUpTo(totalSamples_ * (index + 1) / options_.frameCount);
          !error.empty()) {
        return error;
      }
    }
    return {};
  }

  std::string MakeFrames() {
    videoFrame_.reset(av_frame_alloc());
    if (!videoFrame_) return "out of memory";
    videoFrame_->format = videoEncoder_->pix_fmt;
    videoFrame_->width = options_.width;
    videoFrame_->height = options_.height;
    videoFrame_->color_range = videoEncoder_->color_range;
    int result = av_frame_get_buffer(videoFrame_.get(), 0);
    if (result < 0) return LibraryError("video frame", result);
    if (!audioEncoder_) return {};
    audioFrame_.reset(av_frame_alloc());
    if (!audioFrame_) return "out of memory";
    audioFrame_->format = audioEncoder_->sample_fmt;
    audioFrame_->sample_rate = audioEncoder_->sample_rate;
    audioFrame_->nb_samples = audioEncoder_->frame_size;
    result = av_channel_layout_copy(&audioFrame_->ch_layout, &audioEncoder_->ch_layout);
    if (result < 0) return LibraryError("audio frame", result);
    result = av_frame_get_buffer(audioFrame_.get(), 0);
    if (result < 0) return LibraryError("audio frame", result);
    return {};
  }

  std::string WriteVideoFrame(int index) {
    // The encoder may still hold the previous picture.
    int result = av_frame_make_writable(videoFrame_.get());
    if (result < 0) return LibraryError("video frame", result);
    sample::YuvPlanes planes;
    for (int plane = 0; plane < 3; ++plane) {
      planes.data[plane] = videoFrame_->data[plane];
      planes.linesize[plane] = videoFrame_->linesize[plane];
    }
    picture_.Paint(index, planes);
    videoFrame_->pts = index;
    return Encode(*videoEncoder_, *videoStream_, videoFrame_.get());
  }

  std::string WriteAudioUpTo(std::int64_t sampleEnd) {
    if (!audioEncoder_) return {};
    const int frameSize = audioEncoder_->frame_size;
    const bool lastCall = sampleEnd >= totalSamples_;
    // Only the clip's last audio frame may be short.
    while (sampleEnd - samplesWritten_ >= frameSize || (lastCall && samplesWritten_ < sampleEnd)) {
      int result = av_frame_make_writable(audioFrame_.get());
      if (result < 0) return LibraryError("audio frame", result);
      auto count = static_cast<int>(std::min<std::int64_t>(frameSize, sampleEnd - samplesWritten_));
      audioFrame_->nb_samples = count;
      sample::FillTone(reinterpret_cast<float* const*>(audioFrame_->extended_data),
                       audioEncoder_->ch_layout.nb_channels, count, samplesWritten_);
      audioFrame_->pts = samplesWritten_;
      samplesWritten_ += count;
      if (std::string error = Encode(*audioEncoder_, *audioStream_, audioFrame_.get());
          !error.empty()) {
        return error;
      }
    }
    return {};
  }

  // Sends one frame (null: the end) and writes every packet the encoder returns.
  std::string Encode(AVCodecContext& encoder, AVStream& stream, const AVFrame* frame) {
    int result = avcodec_send_frame(&encoder, frame);
    if (result < 0) return LibraryError("encoding", result);
    while ((result = avcodec_receive_packet(&encoder, packet_.get())) == FFMPEG_OK) {
      if (packet_->duration == 0 && encoder.codec_type == AVMEDIA_TYPE_VIDEO) {
        packet_->duration = 1;
      }
      av_packet_rescale_ts(packet_.get(), encoder.time_base, stream.time_base);
      packet_->stream_index = stream.index;
      result = av_interleaved_write_frame(output_.get(), packet_.get());
      if (result < 0) return LibraryError("writing a packet", result);
    }
    if (result != AVERROR(EAGAIN) && result != AVERROR_EOF) return LibraryError("encoding", result);
    return {};
  }

  std::string DrainEncoders() {
    if (std::string error = Encode(*videoEncoder_, *videoStream_, nullptr); !error.empty()) {
      return error;
    }
    if (!audioEncoder_) return {};
    return Encode(*audioEncoder_, *audioStream_, nullptr);
  }

  std::string WriteTrailer() {
    int result = av_write_trailer(output_.get());
    if (result < 0) return LibraryError("could not write the trailer", result);
    return {};
  }

  std::string CloseFile() {
    if (!file_) return {};
    output_->pb = nullptr;
    int result = avio_close(file_.release());
    if (result < 0) return LibraryError("could not close " + path_, result);
    return {};
  }

  const SampleClipOptions options_;
  const sample::LensPicture picture_;
  const std::int64_t totalSamples_;  // of audio, as long as the video
  std::string path_;
  bool fileOpened_ = false;
  std::int64_t samplesWritten_ = 0;
  FormatOutput output_;
  OutputFile file_;  // output_'s I/O context
  CodecContext videoEncoder_;
  CodecContext audioEncoder_;
  AVStream* videoStream_ = nullptr;  // owned by output_
  AVStream* audioStream_ = nullptr;  // owned by output_
  Frame videoFrame_;
  Frame audioFrame_;
  Packet packet_;
};

}  // namespace

std::string WriteSampleClip(const std::string& path, const SampleClipOptions& options) {
  if (std::string error = CheckOptions(options); !error.empty()) return error;
  std::string error;
  bool fileOpened = false;
  {
    ClipWriter writer(options);
    error = writer.Write(path);
    fileOpened = writer.FileOpened();
  }
  if (!error.empty() && fileOpened) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
  }
  return error;
}

}  // namespace vistorb
