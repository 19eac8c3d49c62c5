// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <stdexcept>
#include <thread>
#include <vector>

#include "job/ImageLoopThreads.h"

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

// Loops from several threads at once all finish, each task once; one thread asked
// for runs every loop on its caller.
TEST(ImageLoopThreads, TakesLoopsFromSeveralThreadsAndOneThreadRunsOnTheCaller) {
  ImageLoopThreads pool(3);
  constexpr int kCallers = 4;
  std::deque<Tally> tallies;  // stays in place as it grows
  for (int caller = 0; caller < kCallers; ++caller) tallies.emplace_back(5000);
  {
    std::vector<std::jthread> callers;
    for (Tally& tally : tallies) {
      tally.pool = &pool;
      callers.emplace_back([&pool, &tally] {
        for (int round = 0; round < 20; ++round) {
          for (std::atomic<int>& runs : tally.runs) runs.store(0);
          pool.parallel_for(5000, CountTasks, &tally);
          if (TasksRunOtherThanOnce(tally) != 0) return;
        }
      });
    }
  }
  for (const Tally& tally : tallies) EXPECT_EQ(TasksRunOtherThanOnce(tally), 0);

  EXPECT_EQ(pool.setNumThreads(1), 3);
  Tally serial(100);
  serial.pool = &pool;
  pool.parallel_for(100, CountTasks, &serial);
  EXPECT_EQ(TasksRunOtherThanOnce(serial), 0);
  EXPECT_EQ(serial.onWorkers.load(), 0);
}

}  // namespace
}  // namespace vistorb
