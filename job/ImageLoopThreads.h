// SPDX-License-Identifier: GPL-3.0-or-later
// The threads the parallel loops of each picture's work run on (the gather, the
// resize, the colour conversions), in every conversion of the process. The image
// library's own pool would start threads where no boundary of ours can catch a
// failure, and a thread that cannot start (memory running out) would end the
// process. These threads are started by a loop's caller, a job thread; one that
// cannot start leaves the loops to fewer threads, and whatever a loop body throws
// reaches that loop's caller once the loop has ended.
//
// One pool serves every conversion at once: our own loops reach it straight
// (unwarp/ImageLoops.h), past the image library's flag that runs one loop of the
// process in parallel at a time, and the library's own loops through it. Each
// running loop is given workers as they come free, the loop with the fewest first,
// and its caller runs its tasks too; a caller runs only its own loop's tasks.
//
// Threads: any thread may run a loop, and several at once. A loop started within a
// loop's body, on a worker or on its caller, runs serially on that thread (the
// image library runs those serially anyway).
#pragma once

#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <opencv2/core/parallel/parallel_backend.hpp>
#include <thread>
#include <vector>

#include "unwarp/ImageLoops.h"

namespace vistorb {

class ImageLoopThreads final : public cv::parallel::ParallelForAPI, public ImageLoopRunner {
 public:
  // threads: the pool's workers and a caller, so threads - 1 workers, started on
  // the first loop.
  explicit ImageLoopThreads(int threads);
  ~ImageLoopThreads() override;
  ImageLoopThreads(const ImageLoopThreads&) = delete;
  ImageLoopThreads& operator=(const ImageLoopThreads&) = delete;

  void parallel_for(int tasks, FN_parallel_for_body_cb_t body, void* data) override;
  void RunLoop(int tasks, Body body, void* data) override { parallel_for(tasks, body, data); }
  int getThreadNum() const override;
  int getNumThreads() const override;
  int setNumThreads(int threads) override;
  const char* getName() const override { return "vistorb"; }

  // The workers started so far (fewer than asked when some could not start).
  int startedWorkers() const;

 private:
  struct Loop {
    int tasks = 0;
    FN_parallel_for_body_cb_t body = nullptr;
    void* data = nullptr;
    int tasksPerTake = 1;
    std::atomic<int> nextTask = 0;
    std::atomic<int> finishedTasks = 0;
    int workersInside = 0;      // under mutex_
    std::exception_ptr thrown;  // under mutex_
    std::condition_variable done;

    bool TasksLeft() const { return nextTask.load(std::memory_order_relaxed) < tasks; }
  };

  void StartWorkers();
  void WorkerLoop(std::stop_token stop, int number);
  // Under mutex_: the running loop with tasks left to take and the fewest workers.
  Loop* LoopToJoin() const;
  // Runs the loop's tasks, a few at a time, until none is left to take.
  void RunTasks(Loop& loop);

  mutable std::mutex mutex_;
  std::condition_variable_any wake_;
  int threads_;
  bool startFailed_ = false;
  std::vector<Loop*> loops_;  // the running loops, on their callers' stacks
  std::vector<std::jthread> workers_;
};

// Makes ImageLoopThreads, with threads threads (the thread plan's image loops), the
// runner of our image loops and of the image library's, once per process; later
// calls do nothing.
void UseImageLoopThreads(int threads);

}  // namespace vistorb
