// SPDX-License-Identifier: GPL-3.0-or-later
#include "job/ImageLoopThreads.h"

#include <algorithm>
#include <memory>
#include <system_error>

namespace vistorb {
namespace {

// 0 on every thread that is not one of the pool's workers.
thread_local int workerNumber = 0;
// Set while a caller runs its own loop's tasks: a loop started in one runs here.
thread_local bool inCallersLoop = false;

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
  std::unique_lock lock(mutex_);
  StartWorkers();
  if (workers_.empty() || threads_ == 1 || tasks == 1 || workerNumber != 0 || inCallersLoop) {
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
  loops_.push_back(&loop);
  wake_.notify_all();
  lock.unlock();
  inCallersLoop = true;
  RunTasks(loop);
  inCallersLoop = false;
  lock.lock();
  loop.done.wait(lock, [&] { return loop.finishedTasks == loop.tasks && loop.workersInside == 0; });
  loops_.erase(std::find(loops_.begin(), loops_.end(), &loop));
  lock.unlock();
  if (loop.thrown) std::rethrow_exception(loop.thrown);
}

ImageLoopThreads::Loop* ImageLoopThreads::LoopToJoin() const {
  Loop* chosen = nullptr;
  for (Loop* loop : loops_) {
    if (loop->TasksLeft() && (!chosen || loop->workersInside < chosen->workersInside)) {
      chosen = loop;
    }
  }
  return chosen;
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
      loop.done.notify_one();
    }
  }
}

void ImageLoopThreads::WorkerLoop(std::stop_token stop, int number) {
  workerNumber = number;
  std::unique_lock lock(mutex_);
  for (;;) {
    Loop* loop = nullptr;
    const bool woken = wake_.wait(lock, stop, [&] {
      loop = number < threads_ ? LoopToJoin() : nullptr;
      return loop != nullptr;
    });
    if (!woken) return;
    ++loop->workersInside;
    lock.unlock();
    RunTasks(*loop);
    lock.lock();
    if (--loop->workersInside == 0) loop->done.notify_one();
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
    // Shared with the image library, which keeps its backend to the process's end.
    static const std::shared_ptr<ImageLoopThreads> pool =
        std::make_shared<ImageLoopThreads>(threads);
    cv::parallel::setParallelForBackend(pool);
    InstallImageLoopRunner(pool.get());
  });
}

}  // namespace vistorb
