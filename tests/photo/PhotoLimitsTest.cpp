// SPDX-License-Identifier: GPL-3.0-or-later
// What a photo's plan reads and assumes, checked against the real thing: the size
// its header states (the decoder agrees), the largest canvas (a conversion of a
// photo whose lens fills it makes that canvas), the formats' limits (the encoders
// themselves refuse just past them), and the metadata of a photo with one block
// that cannot be read (that block left out with a note, every other carried).
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/crc.h>
}

#include <filesystem>
#include <memory>
#include <opencv2/core.hpp>
#include <string>

// exiv2 0.27 hands its images over in std::auto_ptr, which C++17 deprecates.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>
#pragma GCC diagnostic pop

#include "common/FfmpegPtr.h"
#include "input/PhotoHeader.h"
#include "job/ConversionJob.h"
#include "photo/JpegEncoder.h"
#include "photo/PhotoDecoder.h"
#include "photo/PhotoPlan.h"
#include "tests/photo/ReadBack.h"
#include "tests/support/LensPhotos.h"
#include "tests/support/RecordingEvents.h"
#include "tests/support/ScratchDirectory.h"

namespace vistorb::testing {
namespace {

TEST(PhotoLimitsTest, TheHeaderStatesTheSizeTheDecoderFinds) {
  const ScratchDirectory scratch;
  // A camera's JPEG carries its thumbnail, with a frame header of its own, first.
  WriteLensPhoto("camera.jpg", PhotoFormat::Jpeg, PaintLensPicture(322, 242, 160, 120, 100));
  WriteLensPhoto("plain.png", PhotoFormat::Png, PaintLensPicture(200, 100, 100, 50, 40),
                 {false, 1});
  const struct {
    const char* path;
    double bytesPerPixel;  // our 4:2:0 JPEGs, an 8-bit RGB PNG
  } cases[] = {{"camera.jpg", 1.5}, {"plain.png", 3.0}};
  for (const auto& photo : cases) {
    SCOPED_TRACE(photo.path);
    const PhotoHeader header = ReadPhotoHeader(photo.path);
    ASSERT_TRUE(header.Known()) << header.reason;
    const DecodedPhoto decoded = DecodePhoto(photo.path, 1);
    ASSERT_EQ(decoded.reason, "");
    EXPECT_EQ(header.width, decoded.picture.cols);
    EXPECT_EQ(header.height, decoded.picture.rows);
    EXPECT_EQ(header.decodedBytesPerPixel, photo.bytesPerPixel);
  }
  WriteFile("text.jpg", "not a photo at all");
  EXPECT_FALSE(ReadPhotoHeader("text.jpg").Known());
  WriteFile("short.png", ReadFile("plain.png").substr(0, 20));
  EXPECT_FALSE(ReadPhotoHeader("short.png").Known());
}

// The plan's canvas is the largest the picture gives: that of a lens inscribed in
// it, which a conversion of such a photo makes, in both layouts and narrowed.
TEST(PhotoLimitsTest, TheLargestCanvasIsTheOneOfTheInscribedLens) {
  const ScratchDirectory scratch;
  WriteLensPhoto("lens.png", PhotoFormat::Png, PaintLensPicture(360, 240, 180, 120, 120),
                 {false, 1});
  const struct {
    float projectionMode;
    int maxWidth;
  } cases[] = {{0.0f, 0}, {1.5714285f, 0}, {0.0f, 500}};
  for (const auto& layout : cases) {
    SCOPED_TRACE(std::to_string(layout.projectionMode) + " " + std::to_string(layout.maxWidth));
    TranscodeOptions options;
    options.unwarp.maxWidth = layout.maxWidth;
    const SharedSettings settings(ConversionSettings{layout.projectionMode, false, "pano.png"});
    RecordingEvents events;
    ASSERT_TRUE(
        RunConversionJob("lens.png", events, settings,
                         {.transcode = options,
                          .destination = OutputDestination::Named(
                              "pano.png", PhotoFormat::Png, OutputDestination::WhenThere::Replace),
                          .metadataModuleFolder = {}})
            .Completed());
    const PhotoHeader written = ReadPhotoHeader("pano.png");
    PhotoPlanRequest request;
    request.pictureWidth = 360;
    request.pictureHeight = 240;
    request.output = PhotoFormat::Png;
    request.projectionMode = layout.projectionMode;
    request.unwarp = options.unwarp;
    const PhotoPlan plan = PlanPhoto(request);
    EXPECT_EQ(plan.canvasWidth, written.width);
    EXPECT_EQ(plan.canvasHeight, written.height);
    EXPECT_FALSE(plan.tooLarge);
  }
}

// FFmpeg's PNG encoder opens at the largest size the plan lets through and refuses
// the next; libjpeg encodes a picture of the widest side and refuses one wider.
TEST(PhotoLimitsTest, TheFormatsLimitsAreTheEncodersOwn) {
  const auto pngEncoderOpens = [](int width, int height) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_PNG);
    const CodecContext encoder(avcodec_alloc_context3(codec));
    encoder->width = width;
    encoder->height = height;
    encoder->pix_fmt = AV_PIX_FMT_RGB24;
    encoder->time_base = AVRational{1, 1};
    return avcodec_open2(encoder.get(), codec, nullptr) >= 0;
  };
  for (const int height : {1000, 16000, 24000}) {
    SCOPED_TRACE(height);
    // The widest the size check takes at this height.
    int widest = 1;
    int refused = 2;
    while (FfmpegTakesPictureSize(refused, height)) refused *= 2;
    while (refused - widest > 1) {
      const int middle = widest + (refused - widest) / 2;
      (FfmpegTakesPictureSize(middle, height) ? widest : refused) = middle;
    }
    EXPECT_TRUE(pngEncoderOpens(widest, height)) << widest;
    EXPECT_FALSE(pngEncoderOpens(widest + 1, height)) << widest + 1;
  }
  std::vector<unsigned char> bytes;
  EXPECT_EQ(EncodeJpeg(cv::Mat(2, kWidestJpeg, CV_8UC3, cv::Scalar::all(0)), 90, bytes), "");
  EXPECT_NE(EncodeJpeg(cv::Mat(2, kWidestJpeg + 1, CV_8UC3, cv::Scalar::all(0)), 90, bytes), "");
  EXPECT_NE(EncodeJpeg(cv::Mat(kWidestJpeg + 1, 2, CV_8UC3, cv::Scalar::all(0)), 90, bytes), "");
}

// The photo's ICC profile made unreadable, as a camera may write it: in a JPEG, one
// whose header states more bytes than it holds; in a PNG, an iCCP chunk whose
// compressed profile does not inflate (under a checksum that matches).
void WithUnreadableIccProfile(const std::string& path, PhotoFormat format) {
  if (format == PhotoFormat::Jpeg) {
    std::unique_ptr<Exiv2::Image> image(Exiv2::ImageFactory::open(path).release());
    image->readMetadata();
    std::vector<unsigned char> profile = TestIccProfile();
    profile[1] = 0x7F;
    Exiv2::DataBuf buffer(profile.data(), static_cast<long>(profile.size()));
    image->setIccProfile(buffer, false);
    image->writeMetadata();
    return;
  }
  std::string bytes = ReadFile(path);
  const std::size_t type = bytes.find("iCCP");
  ASSERT_NE(type, std::string::npos);
  const auto length = static_cast<std::size_t>(static_cast<unsigned char>(bytes[type - 2]) << 8 |
                                               static_cast<unsigned char>(bytes[type - 1]));
  const std::size_t compressed = bytes.find('\0', type + 4) + 2;
  bytes[compressed] = static_cast<char>(bytes[compressed] ^ 0x55);
  const std::uint32_t checksum =
      ~av_crc(av_crc_get_table(AV_CRC_32_IEEE_LE), 0xFFFFFFFFu,
              reinterpret_cast<const std::uint8_t*>(bytes.data() + type), length + 4);
  for (int index = 0; index < 4; ++index) {
    bytes[type + 4 + length + index] = static_cast<char>(checksum >> (24 - 8 * index));
  }
  WriteFile(path, bytes);
}

// One block of the camera's metadata that cannot be read (an ICC profile whose
// header states more bytes than it has) is left out with a note naming it; the
// EXIF, IPTC and XMP are carried as from an intact photo.
TEST(PhotoLimitsTest, AnUnreadableBlockIsLeftOutAlone) {
  const ScratchDirectory scratch;
  for (const PhotoFormat format : {PhotoFormat::Jpeg, PhotoFormat::Png}) {
    const std::string extension = PhotoExtension(format);
    SCOPED_TRACE(extension);
    const std::string photo = "camera" + extension;
    WriteLensPhoto(photo, format, PaintLensPicture(320, 240, 160, 120, 100));
    WithUnreadableIccProfile(photo, format);

    const TranscodeOptions options;
    const std::string output = "pano" + extension;
    const SharedSettings settings(ConversionSettings{0.0f, false, output});
    RecordingEvents events;
    const ConversionOutcome outcome =
        RunConversionJob(photo, events, settings,
                         {.transcode = options,
                          .destination = OutputDestination::Named(
                              output, format, OutputDestination::WhenThere::Replace),
                          .metadataModuleFolder = {}});
    ASSERT_TRUE(outcome.Completed()) << outcome.reason;

    ASSERT_EQ(events.notes().size(), 1u);
    EXPECT_EQ(events.notes()[0].rfind("the photo's ICC profile cannot be read and is left out", 0),
              0u)
        << events.notes()[0];
    const PhotoMetadataRead read = ReadPhotoMetadata(output);
    EXPECT_TRUE(read.iccProfile.empty());
    EXPECT_EQ(read.exif.at("Exif.Image.Make"), kCameraMake);
    EXPECT_EQ(read.exif.at("Exif.GPSInfo.GPSLatitude"), kLatitude);
    EXPECT_EQ(read.iptc.at("Iptc.Application2.Byline"), kIptcByline);
    EXPECT_EQ(read.xmp.at("Xmp.dc.creator"), kXmpCreator);
  }
}

}  // namespace
}  // namespace vistorb::testing
