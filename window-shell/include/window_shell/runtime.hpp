// The run-time: a task pool for spawned page commands and a blocking pool for jobs. A job that
// throws or is dropped before it ran is told apart from one that finished.
#pragma once

#include <expected>
#include <functional>
#include <future>
#include <memory>
#include <type_traits>

namespace ws {

enum class JobLost { Panicked, Cancelled };

class Runtime {
 public:
  // Process-wide, created on first use.
  static Runtime& shared();

  // Runs fn detached on a task worker; nobody waits for it.
  void spawn_task(std::function<void()> fn);

  // Runs fn on the blocking pool and waits for its result (call from a task, never from the
  // main thread once windows exist).
  template <class F>
  auto run_blocking(F&& fn) -> std::expected<std::invoke_result_t<F>, JobLost> {
    using R = std::invoke_result_t<F>;
    auto task = std::make_shared<std::packaged_task<R()>>(std::forward<F>(fn));
    auto done = task->get_future();
    submit_blocking([task] { (*task)(); });
    try {
      if constexpr (std::is_void_v<R>) {
        done.get();
        return {};
      } else {
        return done.get();
      }
    } catch (const std::future_error&) {
      return std::unexpected(JobLost::Cancelled);
    } catch (...) {
      return std::unexpected(JobLost::Panicked);
    }
  }

 private:
  Runtime();
  void submit_blocking(std::function<void()> job);
  struct Pools;
  std::unique_ptr<Pools> m_pools;
};

}  // namespace ws
