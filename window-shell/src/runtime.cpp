// The process-wide run-time. Its threads are detached and it is never destroyed, so a worker
// still busy while the process exits never touches a torn-down pool.
#include "window_shell/runtime.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace ws {
namespace {

using Job = std::move_only_function<void()>;

constexpr size_t kMaxBlockingThreads = 64;
constexpr auto kBlockingIdleTime = std::chrono::seconds(10);

size_t task_worker_count() {
  return std::clamp<size_t>(std::thread::hardware_concurrency(), 4, 16);
}

void run_task(Job& job) {
  try {
    job();
  } catch (...) {
    std::fputs("window shell: a spawned task ended with an exception\n", stderr);
  }
}

}  // namespace

struct Runtime::Pools {
  std::mutex task_mutex;
  std::condition_variable task_ready;
  std::deque<Job> tasks;

  std::mutex blocking_mutex;
  std::condition_variable blocking_ready;
  std::deque<Job> blocking;
  size_t blocking_threads = 0;
  size_t blocking_idle = 0;

  void task_worker() {
    while (true) {
      Job job;
      {
        std::unique_lock lock(task_mutex);
        task_ready.wait(lock, [&] { return !tasks.empty(); });
        job = std::move(tasks.front());
        tasks.pop_front();
      }
      run_task(job);
    }
  }

  void blocking_worker() {
    std::unique_lock lock(blocking_mutex);
    while (true) {
      ++blocking_idle;
      const bool woke = blocking_ready.wait_for(lock, kBlockingIdleTime, [&] { return !blocking.empty(); });
      --blocking_idle;
      if (!woke) break;  // idle for a while: the pool shrinks again
      Job job = std::move(blocking.front());
      blocking.pop_front();
      lock.unlock();
      job();  // the packaged task keeps any exception for the waiter
      job = nullptr;
      lock.lock();
    }
    --blocking_threads;
  }
};

Runtime& Runtime::shared() {
  static Runtime* runtime = new Runtime();  // deliberately never freed: see the file comment
  return *runtime;
}

Runtime::Runtime() : m_pools(std::make_unique<Pools>()) {
  for (size_t i = 0; i < task_worker_count(); ++i) std::thread([pools = m_pools.get()] { pools->task_worker(); }).detach();
}

Runtime::~Runtime() = default;

void Runtime::spawn_task(std::move_only_function<void()> fn) {
  {
    std::lock_guard lock(m_pools->task_mutex);
    m_pools->tasks.push_back(std::move(fn));
  }
  m_pools->task_ready.notify_one();
}

void Runtime::submit_blocking(std::move_only_function<void()> job) {
  Pools& pools = *m_pools;
  Job lost;
  {
    std::lock_guard lock(pools.blocking_mutex);
    pools.blocking.push_back(std::move(job));
    if (pools.blocking_idle < pools.blocking.size() && pools.blocking_threads < kMaxBlockingThreads) {
      try {
        std::thread([p = &pools] { p->blocking_worker(); }).detach();
        ++pools.blocking_threads;
      } catch (const std::system_error&) {
        // No thread to run it: drop the job so that its waiter sees it cancelled.
        if (pools.blocking_threads == 0) {
          lost = std::move(pools.blocking.back());
          pools.blocking.pop_back();
        }
      }
    }
  }
  pools.blocking_ready.notify_one();
}

}  // namespace ws
