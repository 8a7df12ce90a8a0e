// The run-time: a task pool for spawned page commands and a blocking pool for jobs. A job that
// throws or is dropped before it ran is told apart from one that finished.
#pragma once

#include <atomic>
#include <expected>
#include <functional>
#include <future>
#include <memory>
#include <type_traits>

#include "window_shell/future_result.hpp"

namespace ws {

enum class JobLost { Panicked, Cancelled };

class Runtime {
 public:
  // Process-wide, created on first use.
  static Runtime& shared();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // Runs fn detached on a task worker; nobody waits for it. An exception it throws is caught
  // and reported on standard error.
  void spawn_task(std::move_only_function<void()> fn);

  // Runs fn on the blocking pool and waits for its result (call from a task, never from the
  // main thread once windows exist).
  template <class F>
  auto run_blocking(F&& fn) -> std::expected<std::invoke_result_t<F>, JobLost> {
    using R = std::invoke_result_t<F>;
    auto task = std::make_shared<std::packaged_task<R()>>(std::forward<F>(fn));
    auto done = task->get_future();
    // Tells a job that never ran from one that threw a std::future_error of its own.
    auto started = std::make_shared<std::atomic<bool>>(false);
    submit_blocking([task, started] {
      started->store(true);
      (*task)();
    });
    try {
      return detail::future_result<JobLost>(done);
    } catch (const std::future_error&) {
      return std::unexpected(started->load() ? JobLost::Panicked : JobLost::Cancelled);
    } catch (...) {
      return std::unexpected(JobLost::Panicked);
    }
  }

 private:
  Runtime();
  ~Runtime();
  void submit_blocking(std::move_only_function<void()> job);
  struct Pools;
  std::unique_ptr<Pools> m_pools;
};

}  // namespace ws
