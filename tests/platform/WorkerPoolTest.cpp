#include "platform/WorkerPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

namespace panomix {
namespace {

// Every index runs once, on a worker in range, and never two tasks at once on a worker:
// for pools of one to five workers and task counts around the worker count.
TEST(WorkerPoolTest, RunsEveryIndexOnceAndOneTaskPerWorkerAtATime) {
  for (int workers : {1, 2, 3, 5}) {
    WorkerPool pool(workers);
    ASSERT_EQ(pool.Workers(), workers);
    for (std::size_t count : {0u, 1u, 2u, 7u, 96u}) {
      SCOPED_TRACE(::testing::Message() << workers << " workers, " << count << " tasks");
      std::vector<std::atomic<int>> runs(count);
      std::vector<std::atomic<int>> busy(workers);
      std::atomic<bool> overlapped{false};
      pool.Run(count, [&](std::size_t index, int worker) {
        ASSERT_GE(worker, 0);
        ASSERT_LT(worker, workers);
        if (busy[worker].fetch_add(1) != 0) overlapped = true;
        std::this_thread::yield();
        ++runs[index];
        busy[worker].fetch_sub(1);
      });
      for (std::size_t i = 0; i < count; ++i)
        EXPECT_EQ(runs[i].load(), 1) << "index " << i;
      EXPECT_FALSE(overlapped);
    }
  }
}

TEST(WorkerPoolTest, RunOnEachWorkerReachesEveryWorkerThreadOnce) {
  WorkerPool pool(4);
  for (int round = 0; round < 3; ++round) {
    std::vector<std::atomic<int>> calls(4);
    std::vector<std::thread::id> threads(4);
    pool.RunOnEachWorker([&](int worker) {
      ++calls[worker];
      threads[worker] = std::this_thread::get_id();
    });
    std::set<std::thread::id> distinct(threads.begin(), threads.end());
    EXPECT_EQ(distinct.size(), 4u);
    EXPECT_EQ(threads[0], std::this_thread::get_id());
    for (int w = 0; w < 4; ++w)
      EXPECT_EQ(calls[w].load(), 1) << "worker " << w;
  }
}

// A task's worker keeps its thread from one run to the next, so that per-worker state
// (kept by that thread) is found again.
TEST(WorkerPoolTest, AWorkerKeepsItsThreadAcrossRuns) {
  WorkerPool pool(3);
  std::vector<std::thread::id> first(3);
  pool.RunOnEachWorker([&](int worker) { first[worker] = std::this_thread::get_id(); });
  std::atomic<bool> moved{false};
  pool.Run(50, [&](std::size_t, int worker) {
    if (std::this_thread::get_id() != first[worker]) moved = true;
  });
  EXPECT_FALSE(moved);
}

}  // namespace
}  // namespace panomix
