// SPDX-License-Identifier: GPL-3.0-or-later
// Speed of the unwarp engine: set-up (Initialise + ConfigureOutput) and one frame,
// beside the same mapping done with cv::remap (nearest-neighbour maps built from
// the engine's table) and the same resize into the canvas; the same for linear
// sampling against cv::remap INTER_LINEAR at the same exact coordinates. Ends with
// a summary of the per-frame ratios.
//
// --opencv-threads N: the size of OpenCV's thread pool (on a shared machine, 1
// gives the steadiest per-frame figures). --psnr: instead of timing, the quality of both samplings
// against a reference unwrap of a synthetic lens picture supersampled 4 x 4. --views: the
// set-up and per-picture cost of a tilted sphere, a scaled canvas, a fixed and a moving flat
// view beside the plain canvas (bench/ViewBench.h).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <memory>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "bench/UnwarpQuality.h"
#include "bench/ViewBench.h"
#include "settings/ConversionSettings.h"
#include "unwarp/RemapTable.h"
#include "unwarp/UnwarpEngine.h"

namespace vistorb {
namespace {

struct BenchCase {
  std::string name;
  int frameCols;
  int frameRows;
  float projectionMode;
  bool compressWidth;
};

const std::vector<BenchCase>& Cases() {
  static const std::vector<BenchCase> cases = {
      {"1920x1080-r540-Cylinder", 1920, 1080, 0.0f, false},
      {"1920x1080-r540-Panorama", 1920, 1080, PANORAMA_MODE_VALUE, false},
      // An odd strip width: the strip is resized by one column into the canvas.
      {"3840x2160-r1080-Cylinder", 3840, 2160, 0.0f, false},
      {"2880x2880-r1440-Cylinder", 2880, 2880, 0.0f, false},
      {"2880x2880-r1440-Panorama", 2880, 2880, PANORAMA_MODE_VALUE, false},
  };
  return cases;
}

// Bright everywhere, so the lens square is the largest centred square.
cv::Mat CameraFrame(int cols, int rows) {
  cv::Mat frame(rows, cols, CV_8UC3);
  cv::randu(frame, cv::Scalar::all(41), cv::Scalar::all(256));
  return frame;
}

const cv::Mat& FrameFor(const BenchCase& c) {
  static std::map<std::string, cv::Mat> frames;
  const std::string key = std::to_string(c.frameCols) + "x" + std::to_string(c.frameRows);
  cv::Mat& frame = frames[key];
  if (frame.empty()) {
    frame = CameraFrame(c.frameCols, c.frameRows);
  }
  return frame;
}

std::unique_ptr<UnwarpEngine> EngineFor(const BenchCase& c, Sampling sampling = Sampling::Nearest) {
  return CreateUnwarpEngine(FrameFor(c), c.projectionMode, c.compressWidth, {}, sampling);
}

// The frame coordinates of every strip pixel, from the engine's byte offsets.
cv::Mat RemapMap(const UnwarpEngine& engine, int mapType) {
  cv::Mat map(engine.tableRows(), engine.tableCols(), CV_32FC2);
  const cv::Rect lens = engine.lensSquare();
  const std::int32_t* table = engine.offsetTable();
  for (int row = 0; row < map.rows; ++row) {
    auto* point = map.ptr<cv::Point2f>(row);
    for (int column = 0; column < map.cols; ++column) {
      const std::int32_t offset = table[static_cast<std::size_t>(row) * map.cols + column];
      const int y = offset / engine.rowStride();
      const int x = (offset % engine.rowStride()) / engine.pixelStride();
      point[column] = cv::Point2f(static_cast<float>(lens.x + x), static_cast<float>(lens.y + y));
    }
  }
  if (mapType == CV_16SC2) {
    cv::Mat shortMap;
    cv::Mat unused;
    cv::convertMaps(map, cv::noArray(), shortMap, unused, CV_16SC2, true);
    return shortMap;
  }
  return map;
}

// The frame coordinates of every strip pixel before truncation, the ones linear
// sampling weights: as CV_32FC2, or converted to CV_16SC2 with its table of
// fractions (OpenCV's fixed-point form, in 32nds of a pixel).
struct LinearMaps {
  cv::Mat first;
  cv::Mat second;
};

LinearMaps ExactMaps(const UnwarpEngine& engine, int mapType) {
  cv::Mat map(engine.tableRows(), engine.tableCols(), CV_32FC2);
  const cv::Rect lens = engine.lensSquare();
  const AngleSweep sweep = SweepAngles(0.0f, 360.0f, engine.tableCols());
  for (int row = 0; row < map.rows; ++row) {
    auto* point = map.ptr<cv::Point2f>(row);
    for (int column = 0; column < map.cols; ++column) {
      point[column] =
          cv::Point2f(static_cast<float>(lens.x + engine.centreX() + row * sweep.cosines[column]),
                      static_cast<float>(lens.y + engine.centreY() - row * sweep.sines[column]));
    }
  }
  LinearMaps maps;
  if (mapType == CV_16SC2) {
    cv::convertMaps(map, cv::noArray(), maps.first, maps.second, CV_16SC2, false);
  } else {
    maps.first = map;
  }
  return maps;
}

// What an OpenCV user would write: remap into the strip, resize into the canvas.
struct RemapReference {
  RemapReference(const UnwarpEngine& engine, int mapType, int method = cv::INTER_NEAREST)
      : interpolation(method),
        strip(engine.tableRows(), engine.tableCols(), CV_8UC3),
        canvas(cv::Mat::zeros(engine.outHeight(), engine.outWidth(), CV_8UC3)),
        placed(canvas(engine.placement())) {
    if (interpolation == cv::INTER_NEAREST) {
      map = RemapMap(engine, mapType);
    } else {
      LinearMaps maps = ExactMaps(engine, mapType);
      map = maps.first;
      fractions = maps.second;
    }
  }

  void Unwarp(const cv::Mat& frame) {
    cv::remap(frame, strip, map, fractions, interpolation, cv::BORDER_CONSTANT);
    cv::resize(strip, placed, placed.size(), 0.0, 0.0, cv::INTER_LINEAR);
  }

  int interpolation;
  cv::Mat map;
  cv::Mat fractions;
  cv::Mat strip;
  cv::Mat canvas;
  cv::Mat placed;
};

void CheckSameResult(const BenchCase& c, UnwarpEngine& engine, RemapReference& reference) {
  cv::Mat out;
  if (engine.UnwarpFrame(FrameFor(c), out) != UnwarpResult::Ok) {
    std::fprintf(stderr, "%s: UnwarpFrame failed\n", c.name.c_str());
    std::exit(EXIT_FAILURE);
  }
  reference.Unwarp(FrameFor(c));
  if (cv::norm(out, reference.canvas, cv::NORM_INF) != 0.0) {
    std::fprintf(stderr, "%s: the remap reference differs from UnwarpFrame\n", c.name.c_str());
    std::exit(EXIT_FAILURE);
  }
}

void SetUp(benchmark::State& state, const BenchCase& c) {
  const cv::Mat& frame = FrameFor(c);
  for (auto _ : state) {
    UnwarpEngine engine;
    engine.Initialise(frame);
    engine.ConfigureOutput(c.projectionMode, c.compressWidth);
    benchmark::DoNotOptimize(engine.offsetTable());
  }
}

// A caller that keeps its out image from frame to frame.
void Unwarp(benchmark::State& state, const BenchCase& c, Sampling sampling) {
  const std::unique_ptr<UnwarpEngine> engine = EngineFor(c, sampling);
  const cv::Mat& frame = FrameFor(c);
  cv::Mat out;
  for (auto _ : state) {
    benchmark::DoNotOptimize(engine->UnwarpFrame(frame, out));
    benchmark::ClobberMemory();
  }
}

// The transcode pipeline's way: a new, empty out for every frame.
void UnwarpFreshOut(benchmark::State& state, const BenchCase& c) {
  const std::unique_ptr<UnwarpEngine> engine = EngineFor(c);
  const cv::Mat& frame = FrameFor(c);
  for (auto _ : state) {
    cv::Mat out;
    benchmark::DoNotOptimize(engine->UnwarpFrame(frame, out));
    benchmark::ClobberMemory();
  }
}

void Remap(benchmark::State& state, const BenchCase& c, int mapType, int interpolation) {
  const std::unique_ptr<UnwarpEngine> engine = EngineFor(c);
  RemapReference reference(*engine, mapType, interpolation);
  if (interpolation == cv::INTER_NEAREST) {
    CheckSameResult(c, *engine, reference);
  }
  const cv::Mat& frame = FrameFor(c);
  for (auto _ : state) {
    reference.Unwarp(frame);
    benchmark::ClobberMemory();
  }
}

double Median(std::vector<double> values) {
  std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
  return values[values.size() / 2];
}

// UnwarpFrame and the remap reference in turns, so that both see the same load
// on a shared machine; the ratio of the medians is the figure to go by.
void Interleaved(benchmark::State& state, const BenchCase& c) {
  const std::unique_ptr<UnwarpEngine> engine = EngineFor(c);
  RemapReference reference(*engine, CV_16SC2);
  CheckSameResult(c, *engine, reference);
  const cv::Mat& frame = FrameFor(c);
  cv::Mat out;
  std::vector<double> unwarpTimes;
  std::vector<double> remapTimes;
  using Clock = std::chrono::steady_clock;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    benchmark::DoNotOptimize(engine->UnwarpFrame(frame, out));
    benchmark::ClobberMemory();
    const Clock::time_point between = Clock::now();
    reference.Unwarp(frame);
    benchmark::ClobberMemory();
    const Clock::time_point end = Clock::now();
    unwarpTimes.push_back(std::chrono::duration<double, std::milli>(between - start).count());
    remapTimes.push_back(std::chrono::duration<double, std::milli>(end - between).count());
  }
  const double unwarp = Median(unwarpTimes);
  const double remap = Median(remapTimes);
  state.counters["unwarp_ms"] = unwarp;
  state.counters["remap_ms"] = remap;
  state.counters["ratio"] = unwarp / remap;
}

// Nearest, linear and cv::remap INTER_LINEAR (the faster map form) in turns.
void InterleavedLinear(benchmark::State& state, const BenchCase& c) {
  const std::unique_ptr<UnwarpEngine> nearest = EngineFor(c);
  const std::unique_ptr<UnwarpEngine> linear = EngineFor(c, Sampling::Linear);
  RemapReference reference(*nearest, CV_16SC2, cv::INTER_LINEAR);
  const cv::Mat& frame = FrameFor(c);
  cv::Mat nearestOut;
  cv::Mat linearOut;
  std::vector<double> nearestTimes;
  std::vector<double> linearTimes;
  std::vector<double> remapTimes;
  using Clock = std::chrono::steady_clock;
  const auto since = [](Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  };
  for (auto _ : state) {
    Clock::time_point start = Clock::now();
    benchmark::DoNotOptimize(nearest->UnwarpFrame(frame, nearestOut));
    benchmark::ClobberMemory();
    nearestTimes.push_back(since(start));
    start = Clock::now();
    benchmark::DoNotOptimize(linear->UnwarpFrame(frame, linearOut));
    benchmark::ClobberMemory();
    linearTimes.push_back(since(start));
    start = Clock::now();
    reference.Unwarp(frame);
    benchmark::ClobberMemory();
    remapTimes.push_back(since(start));
  }
  const double nearestMs = Median(nearestTimes);
  const double linearMs = Median(linearTimes);
  const double remapMs = Median(remapTimes);
  state.counters["nearest_ms"] = nearestMs;
  state.counters["linear_ms"] = linearMs;
  state.counters["remap_linear_ms"] = remapMs;
  state.counters["to_nearest"] = linearMs / nearestMs;
  state.counters["to_remap"] = linearMs / remapMs;
}

// Kinds of measurement, in the order the summary shows them.
const char* const kSetUp = "SetUp";
const char* const kUnwarp = "UnwarpFrame";
const char* const kUnwarpFreshOut = "UnwarpFrameFreshOut";
const char* const kRemap16 = "Remap16SC2";
const char* const kRemap32 = "Remap32FC2";
const char* const kInterleaved = "Interleaved";
const char* const kUnwarpLinear = "UnwarpFrameLinear";
const char* const kRemapLinear16 = "RemapLinear16SC2";
const char* const kRemapLinear32 = "RemapLinear32FC2";
const char* const kInterleavedLinear = "InterleavedLinear";

void RegisterAll() {
  for (const BenchCase& c : Cases()) {
    const auto add = [&](const char* kind, auto function) {
      benchmark::RegisterBenchmark((std::string(kind) + "/" + c.name).c_str(), function)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    };
    add(kSetUp, [c](benchmark::State& state) { SetUp(state, c); });
    add(kUnwarp, [c](benchmark::State& state) { Unwarp(state, c, Sampling::Nearest); });
    add(kUnwarpFreshOut, [c](benchmark::State& state) { UnwarpFreshOut(state, c); });
    add(kRemap16, [c](benchmark::State& state) { Remap(state, c, CV_16SC2, cv::INTER_NEAREST); });
    add(kRemap32, [c](benchmark::State& state) { Remap(state, c, CV_32FC2, cv::INTER_NEAREST); });
    add(kInterleaved, [c](benchmark::State& state) { Interleaved(state, c); });
    add(kUnwarpLinear, [c](benchmark::State& state) { Unwarp(state, c, Sampling::Linear); });
    add(kRemapLinear16,
        [c](benchmark::State& state) { Remap(state, c, CV_16SC2, cv::INTER_LINEAR); });
    add(kRemapLinear32,
        [c](benchmark::State& state) { Remap(state, c, CV_32FC2, cv::INTER_LINEAR); });
    add(kInterleavedLinear, [c](benchmark::State& state) { InterleavedLinear(state, c); });
  }
}

// Prints as the console reporter does and keeps each run's time per iteration
// (milliseconds, the fastest of any repetitions) for the closing summary.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) {
        continue;
      }
      const std::string name = run.run_name.function_name;
      const std::size_t slash = name.find('/');
      const std::string kind = name.substr(0, slash);
      const std::string caseName = name.substr(slash + 1);
      Keep(caseName, kind, run.GetAdjustedRealTime());
      for (const char* counter : {"unwarp_ms", "remap_ms", "ratio", "nearest_ms", "linear_ms",
                                  "remap_linear_ms", "to_nearest", "to_remap"}) {
        const auto found = run.counters.find(counter);
        if (found != run.counters.end()) {
          Keep(caseName, kind + "." + counter, found->second.value);
        }
      }
    }
  }

  void Keep(const std::string& caseName, const std::string& what, double value) {
    auto [entry, inserted] = times_[caseName].try_emplace(what, value);
    if (!inserted) {
      entry->second = std::min(entry->second, value);
    }
  }

  void PrintSummary() const {
    std::printf("\n%-26s %8s | %8s %9s %8s %8s %7s | %8s %8s %7s\n", "case", "set-up", "unwarp",
                "fresh-out", "remap16S", "remap32F", "ratio", "unwarp", "remap16S", "ratio");
    for (const BenchCase& c : Cases()) {
      const auto found = times_.find(c.name);
      if (found == times_.end()) {
        continue;
      }
      const auto value = [&](const std::string& what) {
        const auto entry = found->second.find(what);
        return entry == found->second.end() ? std::numeric_limits<double>::quiet_NaN()
                                            : entry->second;
      };
      const std::string interleaved = std::string(kInterleaved) + ".";
      const double remap = std::min(value(kRemap16), value(kRemap32));
      std::printf("%-26s %8.2f | %8.2f %9.2f %8.2f %8.2f %7.2f | %8.2f %8.2f %7.2f\n",
                  c.name.c_str(), value(kSetUp), value(kUnwarp), value(kUnwarpFreshOut),
                  value(kRemap16), value(kRemap32), value(kUnwarp) / remap,
                  value(interleaved + "unwarp_ms"), value(interleaved + "remap_ms"),
                  value(interleaved + "ratio"));
    }
    std::printf(
        "Milliseconds per call. Left: separate runs (set-up = Initialise + ConfigureOutput;\n"
        "fresh-out = a new out per frame, as the pipeline does); ratio = UnwarpFrame / faster\n"
        "remap. Right: UnwarpFrame and remap (CV_16SC2) in turns, medians and their ratio.\n");
    PrintLinearSummary();
  }

  void PrintLinearSummary() const {
    std::printf("\n%-26s %8s %8s %8s %8s %8s | %8s %8s %8s %8s %8s\n", "case", "nearest", "linear",
                "remapL16", "remapL32", "lin/near", "nearest", "linear", "remapL", "lin/near",
                "lin/remp");
    for (const BenchCase& c : Cases()) {
      const auto found = times_.find(c.name);
      if (found == times_.end()) {
        continue;
      }
      const auto value = [&](const std::string& what) {
        const auto entry = found->second.find(what);
        return entry == found->second.end() ? std::numeric_limits<double>::quiet_NaN()
                                            : entry->second;
      };
      const std::string turns = std::string(kInterleavedLinear) + ".";
      std::printf("%-26s %8.2f %8.2f %8.2f %8.2f %8.2f | %8.2f %8.2f %8.2f %8.2f %8.2f\n",
                  c.name.c_str(), value(kUnwarp), value(kUnwarpLinear), value(kRemapLinear16),
                  value(kRemapLinear32), value(kUnwarpLinear) / value(kUnwarp),
                  value(turns + "nearest_ms"), value(turns + "linear_ms"),
                  value(turns + "remap_linear_ms"), value(turns + "to_nearest"),
                  value(turns + "to_remap"));
    }
    std::printf(
        "Linear sampling, milliseconds per frame. Left: separate runs; remapL = cv::remap\n"
        "INTER_LINEAR at the same exact coordinates (16SC2 with fractions, or 32FC2), then the\n"
        "same resize. Right: nearest, linear and remapL (16SC2) in turns, medians and ratios.\n");
  }

 private:
  std::map<std::string, std::map<std::string, double>> times_;
};

}  // namespace
}  // namespace vistorb

int main(int argc, char** argv) {
  int kept = 1;
  bool views = false;
  for (int index = 1; index < argc; ++index) {
    const std::string argument = argv[index];
    if (argument == "--psnr") {
      return vistorb::PrintSamplingQuality();
    }
    if (argument == "--views") {
      views = true;
      continue;
    }
    if (argument == "--opencv-threads" && index + 1 < argc) {
      cv::setNumThreads(std::atoi(argv[++index]));
      continue;
    }
    argv[kept++] = argv[index];
  }
  argc = kept;
  if (views) return vistorb::PrintViewCosts();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return EXIT_FAILURE;
  }
  vistorb::RegisterAll();
  vistorb::SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintSummary();
  benchmark::Shutdown();
  return EXIT_SUCCESS;
}
