// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/BatchRun.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>

#include "cli/ConsoleJobEvents.h"
#include "cli/ProgressDisplay.h"
#include "job/ConversionJob.h"
#include "plan/MachineResources.h"
#include "plan/ThreadPlan.h"

namespace vistorb::cli {
namespace {

constexpr std::chrono::milliseconds kProgressInterval{250};

// The conversions that run at once: --jobs, or the plan's default for the cores;
// never more than the inputs.
int ConversionsAtOnce(const ConvertCommand& command, std::size_t inputs) {
  const int asked = command.jobs > 0 ? command.jobs : DefaultConversionsAtOnce(UsableCores());
  return static_cast<int>(std::clamp<std::size_t>(inputs, 1, static_cast<std::size_t>(asked)));
}

// Every conversion plans its encoder threads within the machine's cores and memory,
// read once as the batch starts and shared by the conversions that run at once.
TranscodeOptions WithMachineShare(const ConvertCommand& command, int atOnce) {
  TranscodeOptions options = command.transcode;
  options.encoder.machine =
      EncoderChoice::MachineShare{.cores = UsableCores(),
                                  .conversionsAtOnce = atOnce,
                                  .availableBytes = AvailableMemoryBytes().value_or(-1),
                                  .addressSpaceBytes = AddressSpaceRoomBytes().value_or(-1)};
  return options;
}

ProgressDisplay::Style ProgressStyle(const ConvertCommand& command) {
  if (command.quiet) return ProgressDisplay::Style::None;
  return Console::StandardErrorIsTerminal() ? ProgressDisplay::Style::Bar
                                            : ProgressDisplay::Style::Lines;
}

// One input of the batch, from its start to the end of the run.
struct BatchInput {
  enum class State { Waiting, Running, Ended };

  explicit BatchInput(const PlannedConversion& planned) : conversion(planned) {}

  const PlannedConversion& conversion;
  State state = State::Waiting;
  std::unique_ptr<SharedSettings> settings;
  std::unique_ptr<ConsoleJobEvents> events;
  std::unique_ptr<ProgressDisplay> progress;  // one job at a time only
  ConversionJob job;
  // Written by the worker before it sets finished.
  ConversionOutcome outcome{ConversionOutcome::Of(ConversionOutcome::Kind::Cancelled)};
  std::atomic<bool> finished{false};
};

class Batch {
 public:
  Batch(const ConvertCommand& command, const std::vector<PlannedConversion>& conversions,
        Console& console, MainLoopEvents& events)
      : command_(command),
        atOnce_(ConversionsAtOnce(command, conversions.size())),
        transcode_(WithMachineShare(command, atOnce_)),
        console_(console),
        events_(events) {
    for (const PlannedConversion& conversion : conversions) {
      inputs_.push_back(std::make_unique<BatchInput>(conversion));
    }
    if (atOnce_ > 1) {
      overall_ = std::make_unique<ProgressDisplay>(
          console_, [this] { return OverallCounts(); }, ProgressStyle(command_));
    }
  }

  BatchEnd Run() {
    std::size_t next = 0;
    int running = 0;
    for (;;) {
      while (end_.stopSignal == 0 && running < atOnce_ && next < inputs_.size()) {
        if (Start(*inputs_[next++])) ++running;
      }
      if (running == 0) break;
      const MainLoopEvents::Event event = events_.Wait(kProgressInterval);
      if (event.kind == MainLoopEvents::Event::Kind::Stop && end_.stopSignal == 0) {
        StopAll(event.signal);
      }
      running -= ReapFinished();
      for (const auto& input : inputs_) {
        if (input->progress && input->state == BatchInput::State::Running) {
          input->progress->Update();
        }
      }
      if (overall_) overall_->Update();
    }
    if (overall_) overall_->Finish();
    return end_;
  }

 private:
  // False when the input failed before a job could start.
  bool Start(BatchInput& input) {
    const PlannedConversion& conversion = input.conversion;
    input.state = BatchInput::State::Ended;
    if (const std::string refusal = InputRefusal(conversion); !refusal.empty()) {
      console_.Line(refusal);
      console_.Line(conversion.inputPath + ": " + kSaveFailedText);
      end_.anyFailed = true;
      return false;
    }
    const OutputDestination& destination = conversion.destination;
    if (!command_.quiet) {
      console_.Line("Converting " + conversion.inputPath + " -> " + destination.path());
    }
    // The path the conversion shows and names in its messages: the destination's.
    ConversionSettings settings = command_.settings;
    settings.outputPath = destination.path();
    input.settings = std::make_unique<SharedSettings>(std::move(settings));
    BatchInput* const self = &input;
    input.events = std::make_unique<ConsoleJobEvents>(console_, VerbosityOf(command_),
                                                      conversion.inputPath, [self] {
                                                        if (self->progress)
                                                          self->progress->Finish();
                                                      });
    if (!overall_) {
      const ConsoleJobEvents& counts = *input.events;
      input.progress = std::make_unique<ProgressDisplay>(
          console_, [&counts] { return counts.progress(); }, ProgressStyle(command_));
    }
    input.state = BatchInput::State::Running;
    const MainLoopEvents::SignalsBlocked blocked;
    JobOptions options{.transcode = transcode_,
                       .destination = destination,
                       .metadataModuleFolder = {},
                       .opened = conversion.probe.opened};
    input.job.Start(conversion.inputPath, *input.events, *input.settings, std::move(options),
                    [self, this](const ConversionOutcome& result) {
                      self->outcome = result;
                      self->finished.store(true, std::memory_order_release);
                      events_.NotifyJobFinished();
                    });
    return true;
  }

  void StopAll(int signal) {
    end_.stopSignal = signal;
    // The overall count ends where the work stood: the jobs that stop would
    // otherwise count as done, and the bar leap to its end.
    if (overall_) overall_->Finish();
    for (const auto& input : inputs_) {
      if (input->state == BatchInput::State::Running) input->job.RequestStop();
    }
    if (!command_.quiet) console_.Line("vistorb-convert: stopping; a second signal ends at once");
  }

  // The number of jobs that had ended since the last call.
  int ReapFinished() {
    int reaped = 0;
    for (const auto& input : inputs_) {
      if (input->state != BatchInput::State::Running ||
          !input->finished.load(std::memory_order_acquire)) {
        continue;
      }
      input->job.Wait();
      input->state = BatchInput::State::Ended;
      if (input->progress) input->progress->Finish();
      // Cancelled without a signal cannot happen; were it to, it is no success. Nor is
      // a video without some of its input's pictures, though its file is complete.
      const ConversionOutcome& outcome = input->outcome;
      if ((!outcome.Completed() || outcome.MissesPictures()) && end_.stopSignal == 0) {
        end_.anyFailed = true;
      }
      ++reaped;
    }
    return reaped;
  }

  // Pictures done of all inputs; the inputs whose length is not known yet count as
  // the average of those whose length is.
  ProgressCounts OverallCounts() const {
    std::int64_t done = 0;
    std::int64_t knownTotal = 0;
    int known = 0;
    int unknown = 0;
    for (const auto& input : inputs_) {
      if (!input->events) {
        if (input->state == BatchInput::State::Waiting) ++unknown;
        continue;
      }
      const ProgressCounts counts = input->events->progress();
      const std::int32_t processed = counts.framesProcessed;
      const std::int32_t expected = counts.expectedFrameCount;
      done += processed;
      if (input->state == BatchInput::State::Ended) {
        knownTotal += processed;
        if (processed > 0) ++known;
      } else if (expected > 1) {
        knownTotal += std::max(expected, processed);
        ++known;
      } else {
        ++unknown;
      }
    }
    if (known == 0) return {static_cast<std::int32_t>(done), 1};
    const std::int64_t total = knownTotal + knownTotal / known * unknown;
    const std::int64_t limit = INT32_MAX;
    return {static_cast<std::int32_t>(std::min(done, limit)),
            static_cast<std::int32_t>(std::min(std::max(total, std::int64_t{2}), limit))};
  }

  const ConvertCommand& command_;
  const int atOnce_;
  const TranscodeOptions transcode_;
  Console& console_;
  MainLoopEvents& events_;
  std::vector<std::unique_ptr<BatchInput>> inputs_;
  std::unique_ptr<ProgressDisplay> overall_;
  BatchEnd end_;
};

}  // namespace

Verbosity VerbosityOf(const ConvertCommand& command) {
  if (command.quiet) return Verbosity::Quiet;
  return command.verbose ? Verbosity::Verbose : Verbosity::Normal;
}

BatchEnd RunBatch(const ConvertCommand& command, const std::vector<PlannedConversion>& conversions,
                  Console& console, MainLoopEvents& events) {
  return Batch(command, conversions, console, events).Run();
}

}  // namespace vistorb::cli
