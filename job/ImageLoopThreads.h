// SPDX-License-Identifier: GPL-3.0-or-later
// The threads the image library's parallel loops run on (the gather, the resize, the
// colour conversions of every picture). Its own pool would start threads where no
// boundary of ours can catch a failure, and a thread that cannot start (memory
// running out) would end the process. These threads are started by the loop's
// caller, a job thread; one that cannot start leaves the loop to fewer threads, and
// whatever a loop body throws reaches the caller once the loop has ended.
//
// Threads: any thread may run a loop. The pool takes one loop at a time: a loop that
// starts while another has the pool runs all its tasks on its own caller, beside
// that one, as a loop started within a loop does (the image library runs those
// serially anyway).
#pragma once

#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <opencv2/core/parallel/parallel_backend.hpp>
#include <thread>
#include <vector>

namespace vistorb {

class ImageLoopThreads final : public cv::parallel::ParallelForAPI {
 public:
  // threads: the loop's caller and threads - 1 workers, started on the first loop.
  explicit ImageLoopThreads(int threads);
  ~ImageLoopThreads() override;
  ImageLoopThreads(const ImageLoopThreads&) = delete;
  ImageLoopThreads& operator=(const ImageLoopThreads&) = delete;

  void parallel_for(int tasks, FN_parallel_for_body_cb_t body, void* data) override;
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
    int workersInside = 0;  // under mutex_
    std::exception_ptr thrown;
  };

  void StartWorkers();
  void WorkerLoop(std::stop_token stop, int number);
  // Runs the loop's tasks, a few at a time, until none is left to take.
  void RunTasks(Loop& loop);

  mutable std::mutex mutex_;
  std::condition_variable_any wake_;
  std::condition_variable loopDone_;
  std::mutex runMutex_;  // one loop on the pool at a time
  int threads_;
  bool startFailed_ = false;
  Loop* loop_ = nullptr;
  unsigned loopNumber_ = 0;
  std::vector<std::jthread> workers_;
};

// Makes ImageLoopThreads, with threads threads (the thread plan's image loops), the
// image library's loop threads, once per process; later calls do nothing.
void UseImageLoopThreads(int threads);

}  // namespace vistorb
