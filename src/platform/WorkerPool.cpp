/*
 * Runs numbered tasks on the calling thread and on threads kept for the pool's life. Run and
 * RunOnEachWorker publish the task and its count under the mutex and bump generation_. That wakes
 * each ThreadLoop, which then calls Work to take indices from next_ until count_ is reached. Each
 * finished task raises finished_, and the caller sleeps on done_ until it equals count_. The
 * destructor sets stopping_ and joins every thread.
 */
#include "platform/WorkerPool.h"

#include <system_error>

#include "platform/CpuCount.h"

namespace panomix {

WorkerPool::WorkerPool(int workers) {
  // Thread numbers start at 1 because the calling thread is worker 0.
  for (int worker = 1; worker < workers; ++worker) {
    try {
      threads_.emplace_back([this, worker] { ThreadLoop(worker); });
    } catch (const std::system_error&) {
      break;  // the work is shared by the workers that did start
    }
  }
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& thread : threads_)
    thread.join();
}

void WorkerPool::Run(std::size_t count, const std::function<void(std::size_t, int)>& task) {
  if (count == 0) return;
  // With no threads or a single task, every task runs inline as worker 0 and the shared state is
  // not touched.
  if (threads_.empty() || count == 1) {
    for (std::size_t i = 0; i < count; ++i)
      task(i, 0);
    return;
  }
  {
    std::lock_guard lock(mutex_);
    task_ = &task;
    count_ = count;
    next_ = 0;
    finished_ = 0;
    onePerWorker_ = false;
    // Each thread remembers the last generation it saw, so a bump wakes it for exactly one pass of
    // Work per call.
    ++generation_;
  }
  wake_.notify_all();
  Work(0);
  std::unique_lock lock(mutex_);
  done_.wait(lock, [this] { return finished_ == count_; });
  task_ = nullptr;
}

void WorkerPool::RunOnEachWorker(const std::function<void(int)>& task) {
  const std::function<void(std::size_t, int)> each = [&task](std::size_t, int worker) {
    task(worker);
  };
  // Worker 0's call is made here directly, so count_ below covers only the threads.
  task(0);
  if (threads_.empty()) return;
  {
    std::lock_guard lock(mutex_);
    task_ = &each;
    count_ = threads_.size();
    next_ = 0;
    finished_ = 0;
    onePerWorker_ = true;
    ++generation_;
  }
  wake_.notify_all();
  std::unique_lock lock(mutex_);
  done_.wait(lock, [this] { return finished_ == count_; });
  task_ = nullptr;
}

// Takes tasks until none is left. With one task per worker, a thread takes exactly one.
void WorkerPool::Work(int worker) {
  std::unique_lock lock(mutex_);
  while (task_ != nullptr && next_ < count_) {
    const std::size_t index = next_++;
    const auto* task = task_;
    const bool once = onePerWorker_;
    lock.unlock();
    (*task)(index, worker);
    lock.lock();
    if (++finished_ == count_) done_.notify_all();
    // After its one task a thread returns to ThreadLoop and waits for a new generation, so no
    // thread runs two tasks here.
    if (once) return;
  }
}

void WorkerPool::ThreadLoop(int worker) {
  unsigned seen = 0;
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
    if (stopping_) return;
    seen = generation_;
    lock.unlock();
    Work(worker);
    lock.lock();
  }
}

int DefaultWorkerCount() {
  return UsableCpuCount();
}

}  // namespace panomix
