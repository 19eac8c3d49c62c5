// SPDX-License-Identifier: GPL-3.0-or-later
#include "bench/UnwarpQuality.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <opencv2/imgproc.hpp>

#include "unwarp/RemapTable.h"
#include "unwarp/UnwarpEngine.h"

namespace vistorb {
namespace {

constexpr int kFrameCols = 1920;
constexpr int kFrameRows = 1080;
constexpr int kSide = 1080;  // the lens square: all of the frame's height, centred
constexpr int kLensX = (kFrameCols - kSide) / 2;
constexpr int kSubsamples = 4;

// The continuous lens picture, in lens-square coordinates (pixel i's centre at i):
// straight stripes, rings around the centre and sectors, per channel at other
// angles and phases, all between 60 and 240 so that the whole square is the lens.
double Scene(double x, double y, int channel) {
  constexpr double kTwoPi = 2.0 * std::numbers::pi;
  const double direction = 0.7 + 1.9 * channel;
  const double stripes =
      std::sin(kTwoPi * (x * std::cos(direction) + y * std::sin(direction)) / 11.0);
  const double dx = x - kSide / 2.0;
  const double dy = y - kSide / 2.0;
  const double rings = std::sin(kTwoPi * std::hypot(dx, dy) / 7.0 + channel);
  const double sectors = std::cos(24.0 * std::atan2(dy, dx) + 2.0 * channel);
  return 150.0 + 35.0 * stripes + 35.0 * rings + 20.0 * sectors;
}

double Offset(int subsample) { return (subsample + 0.5) / kSubsamples - 0.5; }

// Every lens pixel the mean of the scene over its area.
cv::Mat LensFrame() {
  cv::Mat frame = cv::Mat::zeros(kFrameRows, kFrameCols, CV_8UC3);
  cv::parallel_for_(cv::Range(0, kSide), [&](const cv::Range& range) {
    for (int y = range.start; y < range.end; ++y) {
      auto* pixel = frame.ptr<cv::Vec3b>(y) + kLensX;
      for (int x = 0; x < kSide; ++x) {
        for (int channel = 0; channel < 3; ++channel) {
          double sum = 0.0;
          for (int a = 0; a < kSubsamples; ++a) {
            for (int b = 0; b < kSubsamples; ++b) {
              sum += Scene(x + Offset(b), y + Offset(a), channel);
            }
          }
          pixel[x][channel] = cv::saturate_cast<uchar>(sum / (kSubsamples * kSubsamples));
        }
      }
    }
  });
  return frame;
}

// Every strip pixel the mean of the scene over its footprint: a radius and an
// angle step wide, around the exact point the table gives it.
cv::Mat ReferenceStrip(const UnwarpEngine& engine) {
  cv::Mat strip(engine.tableRows(), engine.tableCols(), CV_64FC3);
  const AngleSweep sweep = SweepAngles(0.0f, 360.0f, engine.tableCols());
  const double step = 2.0 * std::numbers::pi / engine.tableCols();
  cv::parallel_for_(cv::Range(0, strip.rows), [&](const cv::Range& range) {
    for (int row = range.start; row < range.end; ++row) {
      auto* pixel = strip.ptr<cv::Vec3d>(row);
      for (int column = 0; column < strip.cols; ++column) {
        const double angle = std::atan2(sweep.sines[column], sweep.cosines[column]);
        cv::Vec3d sum(0.0, 0.0, 0.0);
        for (int a = 0; a < kSubsamples; ++a) {
          for (int b = 0; b < kSubsamples; ++b) {
            const double radius = row + Offset(a);
            const double theta = angle + Offset(b) * step;
            const double x = engine.centreX() + radius * std::cos(theta);
            const double y = engine.centreY() - radius * std::sin(theta);
            for (int channel = 0; channel < 3; ++channel) {
              sum[channel] += Scene(x, y, channel);
            }
          }
        }
        pixel[column] = sum / (kSubsamples * kSubsamples);
      }
    }
  });
  return strip;
}

double Psnr(const cv::Mat& strip, const cv::Mat& reference) {
  cv::Mat measured;
  strip.convertTo(measured, CV_64FC3);
  const double squared = cv::norm(measured, reference, cv::NORM_L2SQR);
  const double mean = squared / static_cast<double>(reference.total() * reference.channels());
  return 10.0 * std::log10(255.0 * 255.0 / mean);
}

cv::Mat EngineStrip(const cv::Mat& frame, Sampling sampling) {
  const std::unique_ptr<UnwarpEngine> engine = CreateUnwarpEngine(frame, 0.0f, false, {}, sampling);
  cv::Mat strip;
  if (engine->UnwarpPlacement(frame, strip) != UnwarpResult::Ok) {
    std::fprintf(stderr, "the unwrap failed\n");
    std::exit(EXIT_FAILURE);
  }
  return strip;
}

cv::Mat RemapStrip(const UnwarpEngine& engine, const cv::Mat& frame) {
  cv::Mat map(engine.tableRows(), engine.tableCols(), CV_32FC2);
  const AngleSweep sweep = SweepAngles(0.0f, 360.0f, engine.tableCols());
  for (int row = 0; row < map.rows; ++row) {
    auto* point = map.ptr<cv::Point2f>(row);
    for (int column = 0; column < map.cols; ++column) {
      point[column] =
          cv::Point2f(static_cast<float>(kLensX + engine.centreX() + row * sweep.cosines[column]),
                      static_cast<float>(engine.centreY() - row * sweep.sines[column]));
    }
  }
  cv::Mat strip;
  cv::remap(frame, strip, map, cv::noArray(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
  return strip;
}

}  // namespace

int PrintSamplingQuality() {
  const cv::Mat frame = LensFrame();
  const std::unique_ptr<UnwarpEngine> engine = CreateUnwarpEngine(frame, 0.0f, false);
  if (engine->lensSquare() != cv::Rect(kLensX, 0, kSide, kSide)) {
    std::fprintf(stderr, "the synthetic lens was not found where it is\n");
    return EXIT_FAILURE;
  }
  const cv::Mat reference = ReferenceStrip(*engine);
  std::printf("Synthetic lens %dx%d in a %dx%d frame, strip %dx%d, %dx%d supersampled\n", kSide,
              kSide, kFrameCols, kFrameRows, engine->tableCols(), engine->tableRows(), kSubsamples,
              kSubsamples);
  std::printf("PSNR against the reference unwrap:\n");
  std::printf("  nearest                      %6.2f dB\n",
              Psnr(EngineStrip(frame, Sampling::Nearest), reference));
  std::printf("  linear                       %6.2f dB\n",
              Psnr(EngineStrip(frame, Sampling::Linear), reference));
  std::printf("  cv::remap INTER_LINEAR       %6.2f dB\n",
              Psnr(RemapStrip(*engine, frame), reference));
  return EXIT_SUCCESS;
}

}  // namespace vistorb
