// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <opencv2/core.hpp>
#include <stdexcept>
#include <thread>
#include <vector>

#include "job/ImageLoopThreads.h"
#include "unwarp/ImageLoops.h"

namespace vistorb {
namespace {

// What a loop body saw: how often each task ran, and on which pool threads.
struct Tally {
  explicit Tally(int tasks) : runs(static_cast<std::size_t>(tasks)) {}
  std::vector<std::atomic<int>> runs;
  std::atomic<int> onWorkers = 0;
  const ImageLoopThreads* pool = nullptr;
  int throwAt = -1;
  // The caller's bodies wait until a worker has run one (for at most a long while).
  bool callerWaitsForAWorker = false;
};

void CountTasks(int start, int end, void* data) {
  Tally& tally = *static_cast<Tally*>(data);
  if (tally.pool->getThreadNum() != 0) {
    tally.onWorkers.fetch_add(1);
  } else if (tally.callerWaitsForAWorker) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (tally.onWorkers.load() == 0 && std::chrono::steady_clock::now() < giveUp) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  for (int task = start; task < end; ++task) {
    tally.runs[static_cast<std::size_t>(task)].fetch_add(1);
    if (task == tally.throwAt) throw std::runtime_error("body failed");
  }
}

int TasksRunOtherThanOnce(const Tally& tally) {
  int wrong = 0;
  for (const std::atomic<int>& runs : tally.runs) wrong += runs.load() != 1 ? 1 : 0;
  return wrong;
}

TEST(ImageLoopThreads, RunsEveryTaskOnceAcrossItsThreads) {
  ImageLoopThreads pool(4);
  for (const int tasks : {1, 2, 7, 1000}) {
    SCOPED_TRACE(tasks);
    Tally tally(tasks);
    tally.pool = &pool;
    pool.parallel_for(tasks, CountTasks, &tally);
    EXPECT_EQ(TasksRunOtherThanOnce(tally), 0);
  }
  EXPECT_EQ(pool.startedWorkers(), 3);
}

// The workers run tasks beside the caller, whatever the number of cores (they are
// threads of their own): the caller's bodies wait for a worker's, so a pool that left
// every task to its caller would keep the caller waiting, and fail.
TEST(ImageLoopThreads, WorkersRunTasksBesideTheCaller) {
  ImageLoopThreads pool(4);
  for (const int tasks : {2, 1000}) {
    SCOPED_TRACE(tasks);
    Tally tally(tasks);
    tally.pool = &pool;
    tally.callerWaitsForAWorker = true;
    pool.parallel_for(tasks, CountTasks, &tally);
    EXPECT_EQ(TasksRunOtherThanOnce(tally), 0);
    EXPECT_GT(tally.onWorkers.load(), 0);
  }
}

// A body that throws ends the loop on the caller's thread (the rest of that body's
// tasks unrun, no task run twice), and the pool takes the next loop as before.
TEST(ImageLoopThreads, CarriesWhatABodyThrowsToTheCaller) {
  ImageLoopThreads pool(4);
  Tally failing(400);
  failing.pool = &pool;
  failing.throwAt = 123;
  EXPECT_THROW(pool.parallel_for(400, CountTasks, &failing), std::runtime_error);
  for (const std::atomic<int>& runs : failing.runs) EXPECT_LE(runs.load(), 1);
  EXPECT_EQ(failing.runs[123].load(), 1);

  Tally next(400);
  next.pool = &pool;
  pool.parallel_for(400, CountTasks, &next);
  EXPECT_EQ(TasksRunOtherThanOnce(next), 0);
}

// Loops from several threads at once all finish, each task once, and what one body
// throws reaches its own caller only; one thread asked for runs every loop on its
// caller.
TEST(ImageLoopThreads, TakesLoopsFromSeveralThreadsAndOneThreadRunsOnTheCaller) {
  ImageLoopThreads pool(3);
  constexpr int kCallers = 4;
  constexpr int kThrowingCaller = 2;
  std::deque<Tally> tallies;  // stays in place as it grows
  for (int caller = 0; caller < kCallers; ++caller) tallies.emplace_back(5000);
  std::vector<int> throwsCaught(kCallers, 0);
  {
    std::vector<std::jthread> callers;
    for (int caller = 0; caller < kCallers; ++caller) {
      Tally& tally = tallies[static_cast<std::size_t>(caller)];
      tally.pool = &pool;
      if (caller == kThrowingCaller) tally.throwAt = 4321;
      callers.emplace_back([&pool, &tally, &caught = throwsCaught[caller]] {
        for (int round = 0; round < 20; ++round) {
          for (std::atomic<int>& runs : tally.runs) runs.store(0);
          try {
            pool.parallel_for(5000, CountTasks, &tally);
          } catch (const std::runtime_error&) {
            ++caught;
            continue;
          }
          if (TasksRunOtherThanOnce(tally) != 0) return;
        }
      });
    }
  }
  for (int caller = 0; caller < kCallers; ++caller) {
    SCOPED_TRACE(caller);
    const Tally& tally = tallies[static_cast<std::size_t>(caller)];
    if (caller == kThrowingCaller) {
      EXPECT_EQ(throwsCaught[caller], 20);
      for (const std::atomic<int>& runs : tally.runs) EXPECT_LE(runs.load(), 1);
    } else {
      EXPECT_EQ(throwsCaught[caller], 0);
      EXPECT_EQ(TasksRunOtherThanOnce(tally), 0);
    }
  }

  EXPECT_EQ(pool.setNumThreads(1), 3);
  Tally serial(100);
  serial.pool = &pool;
  pool.parallel_for(100, CountTasks, &serial);
  EXPECT_EQ(TasksRunOtherThanOnce(serial), 0);
  EXPECT_EQ(serial.onWorkers.load(), 0);
}

// Two conversions' loops run on the pool at once, ours (RunImageLoop) beside ours or
// beside one of the image library's, which holds the library's flag that runs one
// loop of the process in parallel at a time: the first loop's last task waits until
// the second loop has had a task run by a worker, and the second's caller waits
// likewise. A pool (or a route to it) that left the second loop to its caller while
// the first runs would keep both waiting.
TEST(ImageLoopThreads, RunsSeveralCallersLoopsAtOnce) {
  ImageLoopThreads pool(6);
  ImageLoopRunner* const previous = InstallImageLoopRunner(&pool);
  constexpr int kTasks = 1000;
  const auto waitFor = [](const std::atomic<int>& count) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (count.load() == 0 && std::chrono::steady_clock::now() < giveUp) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  };
  for (const bool libraryLoop : {false, true}) {
    SCOPED_TRACE(libraryLoop ? "beside the image library's loop" : "beside our own loop");
    std::atomic<int> firstLoopTasks = 0;
    std::atomic<int> secondLoopOnWorkers = 0;
    std::vector<std::atomic<int>> firstRuns(kTasks);
    std::vector<std::atomic<int>> secondRuns(kTasks);
    std::jthread first([&] {
      const auto body = [&](const cv::Range& range) {
        for (int task = range.start; task < range.end; ++task) {
          firstRuns[static_cast<std::size_t>(task)].fetch_add(1);
          firstLoopTasks.fetch_add(1);
          if (task == kTasks - 1) waitFor(secondLoopOnWorkers);
        }
      };
      if (libraryLoop) {
        cv::parallel_for_(cv::Range(0, kTasks), body);
      } else {
        RunImageLoop(cv::Range(0, kTasks), body);
      }
    });
    waitFor(firstLoopTasks);
    RunImageLoop(cv::Range(0, kTasks), [&](const cv::Range& range) {
      if (pool.getThreadNum() != 0) {
        secondLoopOnWorkers.fetch_add(1);
      } else {
        waitFor(secondLoopOnWorkers);
      }
      for (int task = range.start; task < range.end; ++task) {
        secondRuns[static_cast<std::size_t>(task)].fetch_add(1);
      }
    });
    first.join();
    EXPECT_GT(secondLoopOnWorkers.load(), 0);
    int wrong = 0;
    for (std::size_t task = 0; task < kTasks; ++task) {
      wrong += firstRuns[task].load() != 1 || secondRuns[task].load() != 1 ? 1 : 0;
    }
    EXPECT_EQ(wrong, 0);
  }
  InstallImageLoopRunner(previous);
}

}  // namespace
}  // namespace vistorb
