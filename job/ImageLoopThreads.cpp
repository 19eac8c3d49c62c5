// SPDX-License-Identifier: GPL-3.0-or-later
#include "job/ImageLoopThreads.h"

#include <algorithm>
#include <memory>
#include <system_error>

namespace vistorb {
namespace {

// 0 on every thread that is not one of the pool's workers.
thread_local int workerNumber = 0;

}  // namespace

ImageLoopThreads::ImageLoopThreads(int threads) : threads_(std::max(1, threads)) {}

ImageLoopThreads::~ImageLoopThreads() {
  std::vector<std::jthread> workers;
  {
    const std::lock_guard lock(mutex_);
    workers.swap(workers_);
  }
  for (std::jthread& worker : workers) worker.request_stop();
  // Joined as they go out of scope.
}

void ImageLoopThreads::StartWorkers() {
  while (!startFailed_ && static_cast<int>(workers_.size()) + 1 < threads_) {
    const int number = static_cast<int>(workers_.size()) + 1;
    try {
      workers_.emplace_back([this, number](std::stop_token stop) { WorkerLoop(stop, number); });
    } catch (const std::system_error&) {
      startFailed_ = true;
    } catch (const std::bad_alloc&) {
      startFailed_ = true;
    }
  }
}

void ImageLoopThreads::parallel_for(int tasks, FN_parallel_for_body_cb_t body, void* data) {
  if (tasks <= 0) return;
  const std::unique_lock run(runMutex_, std::try_to_lock);
  std::unique_lock lock(mutex_);
  StartWorkers();
  // A loop started from a worker, or while another loop has the pool, runs here.
  if (!run.owns_lock() || workers_.empty() || threads_ == 1 || tasks == 1 || workerNumber != 0) {
    lock.unlock();
    body(0, tasks, data);
    return;
  }
  // A few takes per thread: fine enough to even out, coarse enough not to contend.
  constexpr int kTakesPerThread = 4;
  Loop loop;
  loop.tasks = tasks;
  loop.body = body;
  loop.data = data;
  loop.tasksPerTake = std::max(1, tasks / (kTakesPerThread * threads_));
  loop_ = &loop;
  ++loopNumber_;
  wake_.notify_all();
  lock.unlock();
  RunTasks(loop);
  lock.lock();
  loopDone_.wait(lock, [&] { return loop.finishedTasks == loop.tasks && loop.workersInside == 0; });
  loop_ = nullptr;
  lock.unlock();
  if (loop.thrown) std::rethrow_exception(loop.thrown);
}

void ImageLoopThreads::RunTasks(Loop& loop) {
  for (;;) {
    const int first = loop.nextTask.fetch_add(loop.tasksPerTake);
    if (first >= loop.tasks) return;
    const int end = std::min(loop.tasks, first + loop.tasksPerTake);
    try {
      loop.body(first, end, loop.data);
    } catch (...) {
      const std::lock_guard lock(mutex_);
      if (!loop.thrown) loop.thrown = std::current_exception();
    }
    if (loop.finishedTasks.fetch_add(end - first) + (end - first) == loop.tasks) {
      const std::lock_guard lock(mutex_);
      loopDone_.notify_one();
    }
  }
}

void ImageLoopThreads::WorkerLoop(std::stop_token stop, int number) {
  workerNumber = number;
  unsigned seen = 0;
  std::unique_lock lock(mutex_);
  for (;;) {
    const bool woken = wake_.wait(
        lock, stop, [&] { return loop_ != nullptr && loopNumber_ != seen && number < threads_; });
    if (!woken) return;
    seen = loopNumber_;
    Loop& loop = *loop_;
    ++loop.workersInside;
    lock.unlock();
    RunTasks(loop);
    lock.lock();
    if (--loop.workersInside == 0) loopDone_.notify_one();
  }
}

int ImageLoopThreads::getThreadNum() const { return workerNumber; }

int ImageLoopThreads::getNumThreads() const {
  const std::lock_guard lock(mutex_);
  return threads_;
}

int ImageLoopThreads::setNumThreads(int threads) {
  const std::lock_guard lock(mutex_);
  const int previous = threads_;
  // Fewer threads take part from the next loop on; started workers stay.
  threads_ = std::max(1, threads);
  return previous;
}

int ImageLoopThreads::startedWorkers() const {
  const std::lock_guard lock(mutex_);
  return static_cast<int>(workers_.size());
}

void UseImageLoopThreads(int threads) {
  static std::once_flag once;
  std::call_once(once, [threads] {
    cv::parallel::setParallelForBackend(std::make_shared<ImageLoopThreads>(threads));
  });
}

}  // namespace vistorb
