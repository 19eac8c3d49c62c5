// SPDX-License-Identifier: GPL-3.0-or-later
// A lens photo converted by the job as a user's photo is: a photo of its own format,
// the canvas the video conversion of the same upright picture makes, the camera's
// metadata kept and made true of the panorama, the Photo Sphere XMP added; and the
// photos it refuses, with their reasons.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <opencv2/core.hpp>
#include <thread>

#include "common/Messages.h"
#include "conversion/ConvertVideo.h"
#include "conversion/Preview.h"
#include "job/ConversionJob.h"
#include "photo/PhotoDecoder.h"
#include "tests/photo/ReadBack.h"
#include "tests/support/DecodeVideo.h"
#include "tests/support/LensPhotos.h"
#include "tests/support/RecordingEvents.h"
#include "tests/support/ScratchDirectory.h"
#include "tests/support/TestClips.h"

namespace vistorb::testing {
namespace {

struct PhotoCase {
  const char* name;
  PhotoFormat format;
  int orientation;
  // How the camera stored the upright picture, and how the test turns it back.
  int storedRotation;  // a cv::RotateFlags value, or -1: stored upright
  int uprightRotation;
};

const PhotoCase kCases[] = {
    {"JpegUpright", PhotoFormat::Jpeg, 1, -1, -1},
    {"PngUpright", PhotoFormat::Png, 1, -1, -1},
    {"JpegTurnedRight", PhotoFormat::Jpeg, 6, cv::ROTATE_90_COUNTERCLOCKWISE,
     cv::ROTATE_90_CLOCKWISE},
    {"PngTurnedLeft", PhotoFormat::Png, 8, cv::ROTATE_90_CLOCKWISE, cv::ROTATE_90_COUNTERCLOCKWISE},
    {"JpegUpsideDown", PhotoFormat::Jpeg, 3, cv::ROTATE_180, cv::ROTATE_180},
};

void PrintTo(const PhotoCase& photoCase, std::ostream* out) { *out << photoCase.name; }

cv::Mat Turned(const cv::Mat& picture, int rotation) {
  if (rotation < 0) return picture.clone();
  cv::Mat turned;
  cv::rotate(picture, turned, rotation);
  return turned;
}

const char* Extension(PhotoFormat format) { return format == PhotoFormat::Jpeg ? ".jpg" : ".png"; }

// The mean absolute difference of two pictures of one size, over every channel.
double MeanDifference(const cv::Mat& first, const cv::Mat& second) {
  cv::Mat difference;
  cv::absdiff(first, second, difference);
  const cv::Scalar sums = cv::sum(difference);
  return (sums[0] + sums[1] + sums[2]) / (3.0 * static_cast<double>(first.total()));
}

// A photo input, written as the photo that the output's name asks for.
JobOptions PhotoJob(const std::string& output, PhotoFormat inputFormat) {
  return {.transcode = {},
          .destination = OutputDestination::Named(output, inputFormat,
                                                  OutputDestination::WhenThere::LeaveAlone),
          .metadataModuleFolder = {}};
}

class PhotoConversionTest : public ::testing::TestWithParam<PhotoCase> {
 protected:
  ScratchDirectory scratch_;
};

TEST_P(PhotoConversionTest, BecomesThePhotoSphereOfTheVideoConversion) {
  const PhotoCase& photoCase = GetParam();
  // An off-centre lens on a wide picture: turned the wrong way, it unwraps otherwise.
  const cv::Mat upright = PaintLensPicture(480, 320, 250, 150, 130);
  const std::string photoPath = std::string("photo") + Extension(photoCase.format);
  WriteLensPhoto(photoPath, photoCase.format, Turned(upright, photoCase.storedRotation),
                 {true, photoCase.orientation});

  // The video conversion of the same picture as decoded, turned upright by the test.
  const DecodedPhoto stored = DecodePhoto(photoPath, 1);
  ASSERT_EQ(stored.reason, "");
  ASSERT_EQ(WritePng(Turned(stored.picture, photoCase.uprightRotation), "upright.png"), "");
  RecordingEvents videoEvents;
  TranscodeOptions videoOptions;
  videoOptions.encoder.constantQuality = 4;
  const SharedSettings videoSettings(ConversionSettings{0.0f, false, "video.mp4"});
  ASSERT_EQ(
      ConvertVideo("upright.png", "video.mp4", videoEvents, videoSettings, videoOptions).result,
      TranscodeResult::Succeeded);
  const std::vector<cv::Mat> video = DecodeVideoAsBgr("video.mp4");
  ASSERT_EQ(video.size(), 1u);

  const std::string panoramaPath = std::string("pano") + Extension(photoCase.format);
  RecordingEvents events;
  const SharedSettings settings(ConversionSettings{0.0f, false, panoramaPath});
  const ConversionOutcome outcome =
      RunConversionJob(photoPath, events, settings, PhotoJob(panoramaPath, photoCase.format));
  ASSERT_EQ(outcome, ConversionOutcome::Of(ConversionOutcome::Kind::Completed));

  const PhotoMetadataRead read = ReadPhotoMetadata(panoramaPath);
  EXPECT_EQ(read.mimeType, photoCase.format == PhotoFormat::Jpeg ? "image/jpeg" : "image/png");
  const DecodedPhoto panorama = DecodePhoto(panoramaPath, 1);
  ASSERT_EQ(panorama.reason, "");
  ASSERT_EQ(panorama.picture.size(), video.front().size());
  EXPECT_LT(MeanDifference(panorama.picture, video.front()), 4.0);

  const std::string width = std::to_string(panorama.picture.cols);
  const std::string height = std::to_string(panorama.picture.rows);
  const std::map<std::string, std::string> photoSphere = {
      {"Xmp.GPano.ProjectionType", "equirectangular"},
      {"Xmp.GPano.UsePanoramaViewer", "True"},
      {"Xmp.GPano.FullPanoWidthPixels", width},
      {"Xmp.GPano.FullPanoHeightPixels", std::to_string(panorama.picture.cols / 2)},
      {"Xmp.GPano.CroppedAreaImageWidthPixels", width},
      {"Xmp.GPano.CroppedAreaImageHeightPixels", height},
      {"Xmp.GPano.CroppedAreaLeftPixels", "0"},
  };
  for (const auto& [key, value] : photoSphere) EXPECT_EQ(read.xmp.at(key), value) << key;
  EXPECT_EQ(read.xmp.count("Xmp.GPano.PoseHeadingDegrees"), 0u);
  EXPECT_EQ(read.xmp.at("Xmp.dc.creator"), kXmpCreator);
  EXPECT_EQ(read.xmp.count("Xmp.tiff.Orientation"), 0u);

  const std::map<std::string, std::string> camera = {
      {"Exif.Image.Make", kCameraMake},
      {"Exif.Image.Model", kCameraModel},
      {"Exif.Photo.DateTimeOriginal", kTakenAt},
      {"Exif.Photo.OffsetTimeOriginal", "+02:00"},
      {"Exif.Photo.ExposureTime", kExposureTime},
      {"Exif.GPSInfo.GPSLatitudeRef", "N"},
      {"Exif.GPSInfo.GPSLatitude", "48/1 51/1 2400/100"},
      {"Exif.Image.Orientation", "1"},
      {"Exif.Photo.PixelXDimension", width},
      {"Exif.Photo.PixelYDimension", height},
  };
  for (const auto& [key, value] : camera) EXPECT_EQ(read.exif.at(key), value) << key;
  EXPECT_EQ(read.thumbnailBytes, 0);
  EXPECT_EQ(read.iccProfile, TestIccProfile());
}

INSTANTIATE_TEST_SUITE_P(Photos, PhotoConversionTest, ::testing::ValuesIn(kCases),
                         [](const auto& test) { return std::string(test.param.name); });

class PhotoFailureTest : public ::testing::Test {
 protected:
  ConversionOutcome Convert(const std::string& photoPath) {
    const SharedSettings settings(ConversionSettings{0.0f, false, "pano.jpg"});
    return RunConversionJob(photoPath, events_, settings, PhotoJob("pano.jpg", PhotoFormat::Jpeg));
  }

  ScratchDirectory scratch_;
  RecordingEvents events_;
};

TEST_F(PhotoFailureTest, APhotoWithoutALensSaysSo) {
  WriteLensPhoto("dark.jpg", PhotoFormat::Jpeg, cv::Mat(240, 320, CV_8UC3, cv::Scalar(10, 10, 10)));
  EXPECT_EQ(Convert("dark.jpg"),
            ConversionOutcome::Of(ConversionOutcome::Kind::Failed, messages::kNoLensInPhoto));
  EXPECT_FALSE(std::filesystem::exists("pano.jpg"));
}

TEST_F(PhotoFailureTest, ADamagedPhotoIsRefusedWithTheDecodersReason) {
  WriteLensPhoto("whole.jpg", PhotoFormat::Jpeg, PaintLensPicture(320, 240, 160, 120, 100));
  WriteTruncatedCopy("whole.jpg", "damaged.jpg", 0.6);
  const ConversionOutcome outcome = Convert("damaged.jpg");
  EXPECT_EQ(outcome.kind, ConversionOutcome::Kind::Failed);
  EXPECT_EQ(outcome.reason.rfind(messages::kPhotoUnreadable, 0), 0u) << outcome.reason;
  EXPECT_NE(outcome.reason.find("Invalid data found when processing input"), std::string::npos)
      << outcome.reason;
  EXPECT_FALSE(std::filesystem::exists("pano.jpg"));
}

// A FIFO waits in its open for a writer: a photo that is no regular file is refused
// before anything opens it. A writer's non-blocking open of a FIFO succeeds only
// while a reader has it open or waits in its open, so the writer here finds out any
// reader, and lets it go on.
TEST_F(PhotoFailureTest, APhotoThatIsNoRegularFileIsRefusedBeforeAnythingWaitsOnIt) {
  ASSERT_EQ(mkfifo("pipe.jpg", 0600), 0);
  std::atomic<bool> converted = false;
  std::atomic<bool> readerFound = false;
  std::thread writer([&] {
    while (!converted) {
      if (const int descriptor = open("pipe.jpg", O_WRONLY | O_NONBLOCK | O_CLOEXEC);
          descriptor >= 0) {
        readerFound = true;
        close(descriptor);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  const ConversionOutcome outcome = Convert("pipe.jpg");
  converted = true;
  writer.join();
  EXPECT_FALSE(readerFound);
  EXPECT_EQ(outcome.kind, ConversionOutcome::Kind::Failed);
  EXPECT_EQ(outcome.reason,
            std::string(messages::kPhotoUnreadable) + "cannot open the photo: not a regular file");
}

}  // namespace
}  // namespace vistorb::testing
