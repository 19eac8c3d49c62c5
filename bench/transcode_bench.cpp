// SPDX-License-Identifier: GPL-3.0-or-later
// vistorb-transcode-bench INPUT OUTPUT: converts one video with Vistorb's pipeline
// and default settings (Cylinder, full width, one encoder thread), for
// bench/transcode-bench.sh. What the conversion reports goes to stderr.
// Exit status 0 when the conversion succeeded, 1 when it failed, 2 for bad usage.
#include <cstdlib>
#include <iostream>
#include <string>

#include "conversion/ConvertVideo.h"
#include "services/ConversionEvents.h"
#include "settings/ConversionSettings.h"

namespace {

class StderrEvents final : public vistorb::ConversionEvents {
 public:
  void InputAttributesKnown(const vistorb::InputAttributes& input) override {
    std::cerr << "input: " << input.width << " x " << input.height << '\n';
  }
  void OutputAttributesKnown(const vistorb::OutputAttributes& output) override {
    std::cerr << "output: " << output.width << " x " << output.height << ", " << output.path
              << '\n';
  }
  void ProgressChanged(const vistorb::ProgressCounts& counts) override { counts_ = counts; }
  void Acknowledge(const std::string& text) override { std::cerr << "message: " << text << '\n'; }
  void TranscodeEnded() override {}
  void Ended(const vistorb::ConversionOutcome&) override {}

  const vistorb::ProgressCounts& counts() const { return counts_; }

 private:
  vistorb::ProgressCounts counts_;
};

const char* ResultName(vistorb::TranscodeResult result) {
  switch (result) {
    case vistorb::TranscodeResult::Succeeded:
      return "succeeded";
    case vistorb::TranscodeResult::SucceededWithLostFrames:
      return "succeeded with lost frames";
    case vistorb::TranscodeResult::Failed:
      return "failed";
    case vistorb::TranscodeResult::Cancelled:
      return "cancelled";
  }
  return "unknown";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "Usage: vistorb-transcode-bench INPUT OUTPUT\n";
    return 2;
  }
  const std::string inputPath = argv[1];
  const std::string outputPath = argv[2];
  vistorb::ConversionSettings defaults;
  defaults.outputPath = outputPath;
  vistorb::SharedSettings settings(defaults);
  StderrEvents window;

  vistorb::TranscodeResult result =
      vistorb::ConvertVideo(inputPath, outputPath, window, settings).result;

  std::cerr << "frames processed: " << window.counts().framesProcessed << " of about "
            << window.counts().expectedFrameCount << '\n'
            << "conversion " << ResultName(result) << '\n';
  return result == vistorb::TranscodeResult::Succeeded ? EXIT_SUCCESS : EXIT_FAILURE;
}
