// Placeholder until the engine lands.
#include "unwarp/UnwarpEngine.h"

namespace vistorb {

void UnwarpEngine::Initialise(const cv::Mat&) {}
void UnwarpEngine::ConfigureOutput(float, bool) {}
UnwarpResult UnwarpEngine::UnwarpFrame(const cv::Mat&, cv::Mat&) { return UnwarpResult::NoLens; }
std::unique_ptr<UnwarpEngine> CreateUnwarpEngine(const cv::Mat&, float, bool) { return nullptr; }

}  // namespace vistorb
