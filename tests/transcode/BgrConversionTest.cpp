// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cstring>
#include <opencv2/core.hpp>

extern "C" {
#include <libavutil/pixdesc.h>
}

#include "common/FfmpegPtr.h"
#include "picture/BgrConversion.h"

namespace vistorb {
namespace {

// A picture of noise in every plane, as a decoder hands it over.
Frame NoisePicture(AVPixelFormat format, int width, int height) {
  Frame picture(av_frame_alloc());
  picture->format = format;
  picture->width = width;
  picture->height = height;
  if (av_frame_get_buffer(picture.get(), 0) < 0) return nullptr;
  cv::RNG random(7);
  const AVPixFmtDescriptor& layout = *av_pix_fmt_desc_get(format);
  for (int plane = 0; plane < 4 && picture->data[plane]; ++plane) {
    const int rows =
        plane == 0 || plane == 3 ? height : AV_CEIL_RSHIFT(height, layout.log2_chroma_h);
    cv::Mat bytes(rows, picture->linesize[plane], CV_8U, picture->data[plane]);
    random.fill(bytes, cv::RNG::UNIFORM, 0, 256);
    // 10-bit samples keep to 10 bits.
    if (layout.comp[0].depth > 8) {
      cv::Mat samples(rows, picture->linesize[plane] / 2, CV_16U, picture->data[plane]);
      samples &= 0x3ff;
    }
  }
  return picture;
}

void ExpectThreadsGiveTheBytesOfOneThread(AVPixelFormat format, int width, int height) {
  const Frame picture = NoisePicture(format, width, height);
  ASSERT_TRUE(picture);
  BgrConversion oneThread(1);
  BgrConversion sixThreads(6);
  const cv::Mat one = oneThread.Convert(*picture);
  const cv::Mat six = sixThreads.Convert(*picture);
  ASSERT_FALSE(one.empty());
  ASSERT_FALSE(six.empty());
  ASSERT_EQ(one.size(), six.size());
  EXPECT_EQ(cv::norm(one, six, cv::NORM_INF), 0.0);
  EXPECT_TRUE(one.isContinuous());
}

// The scaler's threads give the bytes of one thread, in every format a camera's
// decoder gives, at widths that are multiples of 16 and others, odd heights too.
TEST(BgrConversion, ThreadsGiveTheBytesOfOneThread) {
  const struct Size {
    int width;
    int height;
  } sizes[] = {{640, 720}, {656, 721}, {1080, 720}, {644, 721}};
  for (const Size size : sizes) {
    for (const AVPixelFormat format :
         {AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_YUV422P, AV_PIX_FMT_YUVJ422P,
          AV_PIX_FMT_YUV444P, AV_PIX_FMT_NV12, AV_PIX_FMT_YUV420P10LE}) {
      SCOPED_TRACE(::testing::Message()
                   << av_get_pix_fmt_name(format) << " " << size.width << "x" << size.height);
      ExpectThreadsGiveTheBytesOfOneThread(format, size.width, size.height);
    }
  }
}

// The picture's first width columns, in a picture of its own.
Frame LeftColumns(const AVFrame& wide, int width) {
  Frame picture(av_frame_alloc());
  picture->format = wide.format;
  picture->width = width;
  picture->height = wide.height;
  picture->colorspace = wide.colorspace;
  if (av_frame_get_buffer(picture.get(), 0) < 0) return nullptr;
  const AVPixFmtDescriptor& layout = *av_pix_fmt_desc_get(static_cast<AVPixelFormat>(wide.format));
  for (int plane = 0; plane < 3; ++plane) {
    const int shift = plane == 0 ? 0 : layout.log2_chroma_w;
    const int rows = plane == 0 ? wide.height : AV_CEIL_RSHIFT(wide.height, layout.log2_chroma_h);
    for (int row = 0; row < rows; ++row) {
      std::memcpy(picture->data[plane] + row * picture->linesize[plane],
                  wide.data[plane] + row * wide.linesize[plane],
                  static_cast<std::size_t>(AV_CEIL_RSHIFT(width, shift)));
    }
  }
  return picture;
}

// swscale's fast converter into packed BGR (4:2:0 and 4:2:2 pictures of even
// height) wrote no more than the width rounded down to 16 pixels where the
// remainder is 1 to 7, and left the last columns as the memory held them. Each
// column of a picture must come out as it does in a wider picture, whose width is
// a multiple of 16 and which it is the left part of (that converter takes no
// neighbour into a pixel, so the two agree), with one scaler thread and with several
// (a thread for each 128 rows).
TEST(BgrConversion, ConvertsEveryColumnAtEveryWidth) {
  constexpr int kRows = 4 * 128;
  const int widths[] = {100, 196, 628, 1508, 3014, 101, 620, 636, 640};
  for (const AVPixelFormat format : {AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_YUV422P}) {
    for (const int width : widths) {
      SCOPED_TRACE(::testing::Message() << av_get_pix_fmt_name(format) << " " << width << " wide");
      Frame wide = NoisePicture(format, (width / 16 + 2) * 16, kRows);
      ASSERT_TRUE(wide);
      // Stated, so that both pictures are read with one matrix whatever their widths.
      wide->colorspace = AVCOL_SPC_BT709;
      const Frame picture = LeftColumns(*wide, width);
      ASSERT_TRUE(picture);
      BgrConversion referenceConversion(1);
      const cv::Mat reference = referenceConversion.Convert(*wide);
      ASSERT_FALSE(reference.empty());
      for (const int threads : {1, 4}) {
        SCOPED_TRACE(::testing::Message() << threads << " threads");
        BgrConversion conversion(threads);
        const cv::Mat bgr = conversion.Convert(*picture);
        ASSERT_EQ(bgr.size(), cv::Size(width, kRows));
        EXPECT_TRUE(bgr.isContinuous());
        EXPECT_EQ(cv::norm(bgr, reference.colRange(0, width), cv::NORM_INF), 0.0);
      }
    }
  }
}

}  // namespace
}  // namespace vistorb
