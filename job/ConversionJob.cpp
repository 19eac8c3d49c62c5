// Placeholder until the job lands.
#include "job/ConversionJob.h"

namespace vistorb {

JobOutcome RunConversionJob(const std::string&, WindowServices& window, const SharedSettings&,
                            const TranscodeOptions&, std::stop_token) {
  window.ShowMessageBox("save fail !");
  return JobOutcome::SaveFailed;
}

ConversionJob::~ConversionJob() = default;
void ConversionJob::Start(std::string, WindowServices&, const SharedSettings&, TranscodeOptions,
                          FinishedCallback) {}
bool ConversionJob::Running() const { return running_; }
void ConversionJob::RequestStop() {}
void ConversionJob::Wait() {}

}  // namespace vistorb
