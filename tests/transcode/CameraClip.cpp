// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/transcode/CameraClip.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>

#include "common/FfmpegPtr.h"
#include "tools/LensPicture.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/display.h>
#include <libavutil/error.h>
#include <libavutil/opt.h>
}

namespace vistorb::testing {
namespace {

std::string Error(const std::string& doing, int error) {
  char reason[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(error, reason, sizeof reason);
  return doing + ": " + reason;
}

void SetTags(AVDictionary** dictionary, const Tags& tags) {
  for (const auto& [key, value] : tags) av_dict_set(dictionary, key.c_str(), value.c_str(), 0);
}

bool IsFullRange(AVPixelFormat format) {
  return format == AV_PIX_FMT_YUVJ420P || format == AV_PIX_FMT_YUVJ422P ||
         format == AV_PIX_FMT_YUVJ444P;
}

// One encoded stream of the clip: its encoder, its stream and what it has written.
struct EncodedStream {
  CodecContext encoder;
  AVStream* stream = nullptr;
  int packetsWritten = 0;
};

class CameraClipWriter {
 public:
  CameraClipWriter(const std::string& path, const CameraClip& clip) : path_(path), clip_(clip) {}

  std::string Write() {
    AVFormatContext* context = nullptr;
    if (const int error = avformat_alloc_output_context2(&context, nullptr, nullptr, path_.c_str());
        error < 0) {
      return Error("no container for " + path_, error);
    }
    output_.reset(context);
    packet_.reset(av_packet_alloc());
    SetTags(&output_->metadata, clip_.tags);
    for (const CameraVideo& video : clip_.videos) {
      if (std::string error = AddVideo(video); !error.empty()) return error;
    }
    if (clip_.audio) {
      if (std::string error = AddAudio(*clip_.audio); !error.empty()) return error;
    }
    if (clip_.klvData) AddDataStream(dataStream_, AVMEDIA_TYPE_DATA, AV_CODEC_ID_SMPTE_KLV);
    if (clip_.subtitles) AddDataStream(subtitleStream_, AVMEDIA_TYPE_SUBTITLE, AV_CODEC_ID_SUBRIP);
    if (const int error = avio_open(&output_->pb, path_.c_str(), AVIO_FLAG_WRITE); error < 0) {
      return Error("cannot open " + path_, error);
    }
    if (const int error = avformat_write_header(output_.get(), nullptr); error < 0) {
      return Error("header", error);
    }
    if (std::string error = WritePictures(); !error.empty()) return error;
    return WriteTrailer();
  }

 private:
  std::string AddVideo(const CameraVideo& video) {
    const std::string name = video.coverArt ? "mjpeg" : video.encoder;
    const AVCodec* codec = avcodec_find_encoder_by_name(name.c_str());
    if (!codec) return "no encoder " + name;
    EncodedStream encoded;
    encoded.encoder.reset(avcodec_alloc_context3(codec));
    AVCodecContext& encoder = *encoded.encoder;
    encoder.width = video.width;
    encoder.height = video.height;
    encoder.pix_fmt = video.coverArt ? AV_PIX_FMT_YUVJ420P : video.pixelFormat;
    encoder.color_range = IsFullRange(encoder.pix_fmt) ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
    encoder.time_base = {1, video.framesPerSecond};
    encoder.framerate = {video.framesPerSecond, 1};
    encoder.thread_count = 1;
    encoder.gop_size = 12;
    if (output_->oformat->flags & AVFMT_GLOBALHEADER) encoder.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* options = nullptr;
    // Speed over size: the clip only has to be valid. Each encoder takes its own.
    av_dict_set(&options, "preset", "ultrafast", 0);
    av_dict_set(&options, "x265-params", "log-level=error", 0);
    av_dict_set(&options, "cpu-used", "8", 0);
    av_dict_set(&options, "deadline", "realtime", 0);
    av_dict_set(&options, "usage", "realtime", 0);
    av_dict_set(&options, "speed", "10", 0);
    const int opened = avcodec_open2(&encoder, codec, &options);
    av_dict_free(&options);
    if (opened < 0) return Error("cannot open " + name, opened);
    encoded.stream = avformat_new_stream(output_.get(), nullptr);
    avcodec_parameters_from_context(encoded.stream->codecpar, &encoder);
    encoded.stream->time_base = encoder.time_base;
    encoded.stream->avg_frame_rate = encoder.framerate;
    if (video.coverArt) encoded.stream->disposition |= AV_DISPOSITION_ATTACHED_PIC;
    if (video.rotationDegrees != 0) {
      auto* matrix = reinterpret_cast<std::int32_t*>(av_stream_new_side_data(
          encoded.stream, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(std::int32_t)));
      if (!matrix) return "out of memory";
      av_display_rotation_set(matrix, video.rotationDegrees);
    }
    SetTags(&encoded.stream->metadata, video.tags);
    if (clip_.timecode && videos_.empty()) {
      // The MOV writer makes a timecode track for a video stream that has one.
      av_dict_set(&encoded.stream->metadata, "timecode", "01:00:00:00", 0);
    }
    videos_.push_back(std::move(encoded));
    return {};
  }

  std::string AddAudio(const CameraAudio& audio) {
    const AVCodec* codec = avcodec_find_encoder_by_name(audio.encoder.c_str());
    if (!codec) return "no encoder " + audio.encoder;
    audio_.encoder.reset(avcodec_alloc_context3(codec));
    AVCodecContext& encoder = *audio_.encoder;
    encoder.sample_fmt = audio.sampleFormat;
    encoder.sample_rate = audio.sampleRate;
    av_channel_layout_default(&encoder.ch_layout, audio.channels);
    encoder.time_base = {1, audio.sampleRate};
    if (output_->oformat->flags & AVFMT_GLOBALHEADER) encoder.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (const int error = avcodec_open2(&encoder, codec, nullptr); error < 0) {
      return Error("cannot open " + audio.encoder, error);
    }
    audio_.stream = avformat_new_stream(output_.get(), nullptr);
    avcodec_parameters_from_context(audio_.stream->codecpar, &encoder);
    audio_.stream->time_base = encoder.time_base;
    SetTags(&audio_.stream->metadata, audio.tags);
    return {};
  }

  void AddDataStream(AVStream*& stream, AVMediaType type, AVCodecID codec) {
    stream = avformat_new_stream(output_.get(), nullptr);
    stream->codecpar->codec_type = type;
    stream->codecpar->codec_id = codec;
    stream->time_base = {1, 1000};
  }

  std::string WritePictures() {
    const CameraVideo& first = clip_.videos.front();
    for (int index = 0; index < first.frameCount; ++index) {
      for (std::size_t track = 0; track < videos_.size(); ++track) {
        const CameraVideo& video = clip_.videos[track];
        // A cover is one picture.
        if (index >= (video.coverArt ? 1 : video.frameCount)) continue;
        if (std::string error = EncodePicture(track, index); !error.empty()) return error;
      }
      const std::int64_t milliseconds = index * 1000 / first.framesPerSecond;
      const std::int64_t nextMilliseconds = (index + 1) * 1000 / first.framesPerSecond;
      if (clip_.audio) {
        if (std::string error = EncodeSamples(index); !error.empty()) return error;
      }
      if (dataStream_) {
        // A KLV triplet: 16-byte key, BER length, value.
        std::vector<std::uint8_t> klv = {0x06,
                                         0x0E,
                                         0x2B,
                                         0x34,
                                         0x02,
                                         0x0B,
                                         0x01,
                                         0x01,
                                         0x0E,
                                         0x01,
                                         0x03,
                                         0x01,
                                         0x01,
                                         0x00,
                                         0x00,
                                         0x00,
                                         0x02,
                                         0x00,
                                         static_cast<std::uint8_t>(index)};
        if (std::string error = WriteRaw(dataStream_, klv, milliseconds, 0); !error.empty()) {
          return error;
        }
      }
      if (subtitleStream_) {
        const std::string text = "Line " + std::to_string(index);
        if (std::string error = WriteRaw(subtitleStream_, {text.begin(), text.end()}, milliseconds,
                                         nextMilliseconds - milliseconds);
            !error.empty()) {
          return error;
        }
      }
    }
    return {};
  }

  std::string EncodePicture(std::size_t track, int index) {
    const CameraVideo& video = clip_.videos[track];
    AVCodecContext& encoder = *videos_[track].encoder;
    Frame painted(av_frame_alloc());
    painted->format = AV_PIX_FMT_YUV420P;
    painted->width = video.width;
    painted->height = video.height;
    if (av_frame_get_buffer(painted.get(), 0) < 0) return "out of memory";
    sample::LensGeometry geometry{.width = video.width,
                                  .height = video.height,
                                  .lens = index >= video.darkPictures,
                                  .centreX = video.width / 2,
                                  .centreY = video.height / 2,
                                  .radius = std::min(video.width, video.height) * 2 / 5,
                                  .fullRange = IsFullRange(encoder.pix_fmt)};
    sample::YuvPlanes planes;
    for (int plane = 0; plane < 3; ++plane) {
      planes.data[plane] = painted->data[plane];
      planes.linesize[plane] = painted->linesize[plane];
    }
    sample::LensPicture(geometry).Paint(index, planes);
    Frame frame(av_frame_alloc());
    frame->format = encoder.pix_fmt;
    frame->width = video.width;
    frame->height = video.height;
    frame->color_range = encoder.color_range;
    if (av_frame_get_buffer(frame.get(), 0) < 0) return "out of memory";
    SwsContextPtr scaler(sws_getContext(video.width, video.height, AV_PIX_FMT_YUV420P, video.width,
                                        video.height, encoder.pix_fmt, SWS_POINT, nullptr, nullptr,
                                        nullptr));
    if (!scaler) return "no conversion to the encoder's format";
    sws_scale(scaler.get(), painted->data, painted->linesize, 0, video.height, frame->data,
              frame->linesize);
    frame->pts = index;
    if (const int error = avcodec_send_frame(&encoder, frame.get()); error < 0) {
      return Error("encoding a picture", error);
    }
    if (video.coverArt) avcodec_send_frame(&encoder, nullptr);
    return WritePackets(videos_[track]);
  }

  // The samples up to the end of this picture, in frames of the encoder's size (1024
  // for an encoder that takes any).
  std::string EncodeSamples(int pictureIndex) {
    AVCodecContext& encoder = *audio_.encoder;
    const CameraVideo& first = clip_.videos.front();
    const std::int64_t end =
        static_cast<std::int64_t>(pictureIndex + 1) * encoder.sample_rate / first.framesPerSecond;
    const int frameSize = encoder.frame_size > 0 ? encoder.frame_size : 1024;
    while (samplesWritten_ + frameSize <= end) {
      if (std::string error = EncodeSampleFrame(frameSize); !error.empty()) return error;
    }
    return {};
  }

  std::string EncodeSampleFrame(int count) {
    AVCodecContext& encoder = *audio_.encoder;
    Frame frame(av_frame_alloc());
    frame->format = encoder.sample_fmt;
    frame->sample_rate = encoder.sample_rate;
    frame->nb_samples = count;
    av_channel_layout_copy(&frame->ch_layout, &encoder.ch_layout);
    if (av_frame_get_buffer(frame.get(), 0) < 0) return "out of memory";
    // A 440 Hz tone in signed 16-bit or planar float samples; other formats stay silent.
    const int channels = encoder.ch_layout.nb_channels;
    av_samples_set_silence(frame->data, 0, count, channels, encoder.sample_fmt);
    for (int sample = 0; sample < count; ++sample) {
      const double seconds = static_cast<double>(samplesWritten_ + sample) / encoder.sample_rate;
      const double value = 0.25 * std::sin(2 * M_PI * 440 * seconds);
      for (int channel = 0; channel < channels; ++channel) {
        if (encoder.sample_fmt == AV_SAMPLE_FMT_S16) {
          reinterpret_cast<std::int16_t*>(frame->data[0])[sample * channels + channel] =
              static_cast<std::int16_t>(value * 32767);
        } else if (encoder.sample_fmt == AV_SAMPLE_FMT_FLTP) {
          reinterpret_cast<float*>(frame->data[channel])[sample] = static_cast<float>(value);
        }
      }
    }
    frame->pts = samplesWritten_;
    samplesWritten_ += count;
    if (const int error = avcodec_send_frame(&encoder, frame.get()); error < 0) {
      return Error("encoding samples", error);
    }
    return WritePackets(audio_);
  }

  std::string WritePackets(EncodedStream& encoded) {
    for (;;) {
      const int received = avcodec_receive_packet(encoded.encoder.get(), packet_.get());
      if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return {};
      if (received < 0) return Error("encoder", received);
      if (packet_->duration <= 0) packet_->duration = 1;
      av_packet_rescale_ts(packet_.get(), encoded.encoder->time_base, encoded.stream->time_base);
      packet_->stream_index = encoded.stream->index;
      ++encoded.packetsWritten;
      if (const int error = av_interleaved_write_frame(output_.get(), packet_.get()); error < 0) {
        return Error("writing a packet", error);
      }
    }
  }

  std::string WriteRaw(AVStream* stream, const std::vector<std::uint8_t>& payload,
                       std::int64_t milliseconds, std::int64_t durationMilliseconds) {
    if (av_new_packet(packet_.get(), static_cast<int>(payload.size())) < 0) return "out of memory";
    std::memcpy(packet_->data, payload.data(), payload.size());
    packet_->pts = av_rescale_q(milliseconds, {1, 1000}, stream->time_base);
    packet_->dts = packet_->pts;
    packet_->duration = av_rescale_q(durationMilliseconds, {1, 1000}, stream->time_base);
    packet_->flags |= AV_PKT_FLAG_KEY;
    packet_->stream_index = stream->index;
    if (const int error = av_interleaved_write_frame(output_.get(), packet_.get()); error < 0) {
      return Error("writing a packet", error);
    }
    return {};
  }

  std::string WriteTrailer() {
    for (std::size_t track = 0; track < videos_.size(); ++track) {
      if (!clip_.videos[track].coverArt) avcodec_send_frame(videos_[track].encoder.get(), nullptr);
      if (std::string error = WritePackets(videos_[track]); !error.empty()) {
        return error;
      }
    }
    if (clip_.audio) {
      avcodec_send_frame(audio_.encoder.get(), nullptr);
      if (std::string error = WritePackets(audio_); !error.empty()) return error;
    }
    if (const int error = av_write_trailer(output_.get()); error < 0) {
      return Error("trailer", error);
    }
    return {};
  }

  const std::string path_;
  const CameraClip& clip_;
  FormatOutput output_;
  Packet packet_;
  std::vector<EncodedStream> videos_;
  EncodedStream audio_;
  AVStream* dataStream_ = nullptr;
  AVStream* subtitleStream_ = nullptr;
  std::int64_t samplesWritten_ = 0;
};

// Breaks the first NAL length of that packet in the written file: the muxer would
// not take such a packet as it is.
std::string DamagePacket(const std::string& path, int packetIndex) {
  AVFormatContext* context = nullptr;
  if (avformat_open_input(&context, path.c_str(), nullptr, nullptr) < 0) return "cannot reopen";
  FormatInput input(context);
  Packet packet(av_packet_alloc());
  int seen = 0;
  std::int64_t position = -1;
  while (position < 0 && av_read_frame(input.get(), packet.get()) >= 0) {
    if (packet->stream_index == 0 && seen++ == packetIndex) position = packet->pos;
    av_packet_unref(packet.get());
  }
  input.reset();
  if (position < 0) return "no such packet";
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  file.seekp(position);
  // A NAL length far beyond the packet's end.
  const char length[4] = {0x7F, 0x7F, 0x7F, 0x7F};
  file.write(length, sizeof length);
  return file ? "" : "cannot damage the packet";
}

}  // namespace

std::string WriteCameraClip(const std::string& path, const CameraClip& clip) {
  if (clip.videos.empty()) return "a clip needs a video";
  if (std::string error = CameraClipWriter(path, clip).Write(); !error.empty()) return error;
  return clip.damagedVideoPacket < 0 ? "" : DamagePacket(path, clip.damagedVideoPacket);
}

std::string FirstEncoder(const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    if (avcodec_find_encoder_by_name(name.c_str())) return name;
  }
  return {};
}

}  // namespace vistorb::testing
