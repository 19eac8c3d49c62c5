// SPDX-License-Identifier: GPL-3.0-or-later
#include "bench/ViewBench.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "unwarp/UnwarpEngine.h"

namespace vistorb {
namespace {

constexpr int kSetUps = 5;
constexpr int kPictures = 40;

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double Median(std::vector<double> values) {
  std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
  return values[values.size() / 2];
}

// Bright everywhere, so the lens square is the largest centred square.
cv::Mat CameraFrame(int cols, int rows) {
  cv::Mat frame(rows, cols, CV_8UC3);
  cv::randu(frame, cv::Scalar::all(41), cv::Scalar::all(256));
  return frame;
}

struct ViewCase {
  const char* name;
  StripOrientation orientation;
  EngineView view;
  bool scaled;  // to the frame's --max-width
  bool moving;
};

EngineView Flat(bool moving) {
  EngineView view;
  view.kind = ViewChoice::Kind::Flat;
  view.width = 1920;
  view.height = 1080;
  view.look = {.yawDegrees = 30.0, .pitchDegrees = -10.0, .rollDegrees = 0.0, .fovDegrees = 90.0};
  view.moves = moving;
  return view;
}

const ViewCase kViews[] = {
    {"canvas", {}, {}, false, false},
    {"tilted (pitch 8, roll -3)", {.pitchDegrees = 8.0, .rollDegrees = -3.0}, {}, false, false},
    {"scaled (--max-width)", {}, {}, true, false},
    {"flat 1920x1080", {}, Flat(false), false, false},
    {"moving flat 1920x1080", {}, Flat(true), false, true},
};

struct Frame {
  const char* name;
  int cols;
  int rows;
  std::int32_t maxWidth;
};

const Frame kFrames[] = {{"1920x1080", 1920, 1080, 2048}, {"3840x2160", 3840, 2160, 4096}};

struct Costs {
  double setUp = 0.0;
  double perPicture = 0.0;
  double table = 0.0;  // of a moving view: the look's table made again
  cv::Size written;
};

Costs Measure(const cv::Mat& frame, const Frame& size, const ViewCase& view, Sampling sampling) {
  Costs costs;
  const std::int32_t maxWidth = view.scaled ? size.maxWidth : 0;
  std::vector<double> times;
  std::unique_ptr<UnwarpEngine> engine;
  for (int run = 0; run < kSetUps; ++run) {
    const Clock::time_point start = Clock::now();
    engine =
        CreateUnwarpEngine(frame, 0.0f, false, {}, sampling, view.orientation, maxWidth, view.view);
    times.push_back(Milliseconds(start));
  }
  costs.setUp = Median(times);
  costs.written = cv::Size(engine->outWidth(), engine->outHeight());
  times.clear();
  std::vector<double> tables;
  cv::Mat out;
  for (int picture = 0; picture < kPictures; ++picture) {
    const Clock::time_point start = Clock::now();
    if (view.moving) {
      Look look = view.view.look;
      look.yawDegrees += 0.5 * picture;
      look.pitchDegrees += 0.1 * picture;
      engine->LookAt(look);
      tables.push_back(Milliseconds(start));
    }
    if (engine->UnwarpFrame(frame, out) != UnwarpResult::Ok) {
      std::fprintf(stderr, "%s: the unwrap failed\n", view.name);
      std::exit(EXIT_FAILURE);
    }
    times.push_back(Milliseconds(start));
  }
  costs.perPicture = Median(times);
  costs.table = tables.empty() ? 0.0 : Median(tables);
  return costs;
}

}  // namespace

int PrintViewCosts() {
  std::printf(
      "| frame | written | sampling | view | set-up ms | per picture ms | of it, table ms |\n");
  std::printf("|---|---|---|---|---|---|---|\n");
  for (const Frame& size : kFrames) {
    const cv::Mat frame = CameraFrame(size.cols, size.rows);
    for (const Sampling sampling : {Sampling::Nearest, Sampling::Linear}) {
      for (const ViewCase& view : kViews) {
        const Costs costs = Measure(frame, size, view, sampling);
        std::printf("| %s | %dx%d | %s | %s | %.2f | %.2f | %s |\n", size.name, costs.written.width,
                    costs.written.height, sampling == Sampling::Linear ? "linear" : "nearest",
                    view.name, costs.setUp, costs.perPicture,
                    view.moving ? std::to_string(costs.table).substr(0, 5).c_str() : "");
      }
    }
  }
  std::printf(
      "\nMedians of %d set-ups (lens detection, the strip's table and the view's) and %d\n"
      "pictures (a moving view's look changes with every picture), on the image library's\n"
      "threads (--opencv-threads N sets how many).\n",
      kSetUps, kPictures);
  return EXIT_SUCCESS;
}

}  // namespace vistorb
