#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace panomix {

// A fixed set of workers for one build: the calling thread is worker 0 and the others
// are threads started once and kept until the pool ends, so that what a worker keeps
// for itself (buffers, dictionaries) lives as long as the pool. Tasks are numbered;
// which worker runs which task is not fixed, so a task's result must not depend on it.
class WorkerPool {
 public:
  // A pool of `workers` workers (at least 1). Fewer when threads cannot be started.
  explicit WorkerPool(int workers);
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;
  ~WorkerPool();

  int Workers() const { return static_cast<int>(threads_.size()) + 1; }

  // Runs `task(index, worker)` for every index in [0, count) and returns when all have
  // run. `worker` is in [0, Workers()): no two tasks run at once on one worker, so a
  // task may use state of its worker's own.
  void Run(std::size_t count, const std::function<void(std::size_t, int)>& task);

  // Runs `task(worker)` exactly once on each worker, e.g. to give back what each
  // worker's thread keeps for itself.
  void RunOnEachWorker(const std::function<void(int)>& task);

 private:
  void ThreadLoop(int worker);
  void Work(int worker);

  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  const std::function<void(std::size_t, int)>* task_ = nullptr;
  std::size_t count_ = 0;
  std::size_t next_ = 0;
  std::size_t finished_ = 0;
  unsigned generation_ = 0;
  bool onePerWorker_ = false;
  bool stopping_ = false;
};

// The number of workers a build uses by default: the CPUs the process may use
// (UsableCpuCount), at least 1.
int DefaultWorkerCount();

}  // namespace panomix
