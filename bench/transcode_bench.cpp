// SPDX-License-Identifier: GPL-3.0-or-later
// vistorb-transcode-bench INPUT OUTPUT: converts one video with Vistorb's pipeline
// and default settings (Cylinder, full width, one encoder thread), for
// bench/transcode-bench.sh. What the window would show goes to stderr.
// Exit status 0 when the conversion succeeded, 1 when it failed, 2 for bad usage.
#include <cstdlib>
#include <iostream>
#include <string>

#include "services/WindowServices.h"
#include "settings/ConversionSettings.h"
#include "transcode/ConvertVideo.h"

namespace {

const char* FieldName(vistorb::FieldRole role) {
  switch (role) {
    case vistorb::FieldRole::InputName:
      return "input name";
    case vistorb::FieldRole::InputPath:
      return "input path";
    case vistorb::FieldRole::InputSize:
      return "input size";
    case vistorb::FieldRole::InputWidth:
      return "input width";
    case vistorb::FieldRole::InputHeight:
      return "input height";
    case vistorb::FieldRole::OutputPath:
      return "output path";
    case vistorb::FieldRole::OutputWidth:
      return "output width";
    case vistorb::FieldRole::OutputHeight:
      return "output height";
  }
  return "field";
}

class StderrWindow final : public vistorb::WindowServices {
 public:
  void SetFieldText(vistorb::FieldRole role, const std::string& text) override {
    std::cerr << FieldName(role) << ": " << text << '\n';
  }
  void EnableOpenButton(bool enabled) override {
    if (enabled) std::cerr << "open enabled\n";
  }
  void ShowMessageBox(const std::string& text) override {
    std::cerr << "message: " << text << '\n';
  }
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
  StderrWindow window;

  vistorb::TranscodeResult result = vistorb::ConvertVideo(inputPath, outputPath, window, settings);

  std::cerr << "frames processed: " << window.framesProcessed.load(std::memory_order_relaxed)
            << " of about " << window.expectedFrameCount.load(std::memory_order_relaxed) << '\n'
            << "conversion " << ResultName(result) << '\n';
  return result == vistorb::TranscodeResult::Succeeded ? EXIT_SUCCESS : EXIT_FAILURE;
}
