// SPDX-License-Identifier: GPL-3.0-or-later
// A 360 photo: the lens picture of a still JPEG or PNG turned upright by its EXIF
// orientation, unwrapped by the same lens search, engine and canvas as a video's
// picture, and written as a JPEG or a PNG (as the request says) with the
// camera's metadata and the Photo Sphere XMP (a flat view: without it). Reports
// through the conversion's events, as a conversion of one picture.
//
// Threads: any one thread (the job's worker); several photos may convert at once.
#pragma once

#include <opencv2/core.hpp>
#include <optional>
#include <stop_token>
#include <string>

#include "common/ConversionContext.h"
#include "common/TranscodeOptions.h"
#include "conversion/ConvertVideo.h"
#include "input/InputFile.h"
#include "photo/PhotoMetadata.h"
#include "plan/ThreadPlan.h"
#include "services/ConversionEvents.h"
#include "settings/ConversionSettings.h"
#include "unwarp/PhotoSphere.h"

namespace vistorb {

// Reads projectionMode, compressWidth and outputPath (for the output attributes and
// the messages) from the settings when the engine is made; writes the photo to
// outPath in options.photo.format. Failures are acknowledged with their reason.
TranscodeEnd ConvertPhoto(const std::string& inPath, const std::string& outPath,
                          ConversionEvents& events, const SharedSettings& settings,
                          const TranscodeOptions& options = {}, std::stop_token stop = {});

// A photo as its conversion and its preview read it: opened once, as an input is (a
// regular file only, one descriptor), and everything read through that descriptor:
// its metadata once, at the start, kept for the write; its header for the plan; its
// picture, by FFmpeg.
struct PhotoInput {
  explicit PhotoInput(const std::string& inPath);

  const std::string path;
  InputFile file;
  const PhotoMetadata metadata;
};

// The upright picture of a photo and its canvas; what a conversion and a preview of
// it share.
struct UnwrappedPhoto {
  cv::Mat picture;  // BGR, upright
  cv::Rect lensSquare;
  cv::Mat canvas;      // BGR; empty when the photo failed (reported)
  cv::Rect placement;  // the rows of the canvas that frames write
  // Where the canvas lies in the whole panorama; none for a flat view.
  std::optional<PanoramaFacts> panorama;
};

// Decodes, turns upright and unwraps the photo on the plan's threads, with the
// conversion's engine step and its verdict; reports the input's and the output's
// attributes, and what failed. The context's stop ends FFmpeg's reading.
UnwrappedPhoto UnwrapPhoto(PhotoInput& input, ConversionContext& context,
                           const ConversionSettings& settings, const UnwarpChoice& choice,
                           const ThreadPlan& threads);

}  // namespace vistorb
