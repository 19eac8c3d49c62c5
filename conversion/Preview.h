// SPDX-License-Identifier: GPL-3.0-or-later
// A look before a long conversion: the first picture the engine is made from, with
// the lens circle and the lens square drawn on it, above the first unwrapped canvas,
// written as a PNG. No video is written.
//
// Threads: any one thread; the events are reported from it.
#pragma once

#include <opencv2/core.hpp>
#include <stop_token>
#include <string>
#include <vector>

#include "conversion/ConvertVideo.h"
#include "services/ConversionEvents.h"
#include "settings/ConversionSettings.h"

namespace vistorb {

// Takes the conversion's opening steps up to the picture its lens search makes the
// engine from (the same search, lens choice and sampling, the same verdict), and
// writes the preview to pngPath. Failures are reported as messages to acknowledge, with the
// pipeline's texts. opened: the input as its probe opened it, when it was handed over.
TranscodeResult WritePreview(const std::string& inPath, const std::string& pngPath,
                             ConversionEvents& events, const SharedSettings& settings,
                             const TranscodeOptions& options = {}, std::stop_token stop = {},
                             const InputHandover& opened = {});

// The preview image: the picture (BGR) with the circle and square of lensSquare drawn
// on a copy, above the canvas, both centred on a black sheet as wide as the wider.
cv::Mat ComposePreview(const cv::Mat& picture, const cv::Rect& lensSquare, const cv::Mat& canvas);

// The image (8-bit BGR) encoded as a PNG by FFmpeg's encoder, 8-bit RGB with square
// pixels; the reason when that fails, else empty (bytes then hold the whole file).
std::string EncodePng(const cv::Mat& image, std::vector<unsigned char>& bytes);

// The image (8-bit BGR) as a PNG file, through FFmpeg's PNG encoder; the reason when
// that fails, else empty.
std::string WritePng(const cv::Mat& image, const std::string& path);

}  // namespace vistorb
