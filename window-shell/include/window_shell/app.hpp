// The application: builder, event loop on the main thread, and the handle that any thread may
// use to reach it.
#pragma once

#include <expected>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>

#include "window_shell/context.hpp"
#include "window_shell/future_result.hpp"
#include "window_shell/window.hpp"

namespace ws {

class Invocation;
struct AppState;  // internal

// Called on the main thread for every page command that passed the access check. Returns true
// when it took the command (it then answers it, now or later); false leaves the invocation
// untouched and the shell answers "Command NAME not found".
using InvokeHandler = std::function<bool(Invocation&)>;
// Runs once on the main thread when the loop starts; an error is fatal to start-up.
using SetupRoutine = std::function<std::expected<void, std::string>(class AppHandle)>;

class AppHandle {
 public:
  AppHandle() = default;
  explicit AppHandle(std::shared_ptr<AppState> state);

  // Managed state by type: the first value of a type wins (false when one was there).
  template <class T>
  bool manage(T value) const {
    return manage_erased(typeid(T), std::make_shared<T>(std::move(value)));
  }
  template <class T>
  T* state() const {
    return static_cast<T*>(state_erased(typeid(T)));
  }

  std::optional<Window> find_window(std::string_view label) const;
  // Delivers an event to every page listening for it; payload is JSON text.
  bool emit(std::string_view event, std::string json_payload) const;
  bool emit_to(std::string_view target_label, std::string_view event, std::string json_payload) const;

  // Queues fn for the main thread; false once the loop has ended.
  bool post(std::move_only_function<void()> fn) const;
  // Runs fn on the main thread and returns its result: at once when already there, else posted
  // and waited for. Fails with "event loop has ended" when it cannot run there any more.
  template <class F>
  auto run_on_main(F&& fn) const -> std::expected<std::invoke_result_t<F>, std::string> {
    using R = std::invoke_result_t<F>;
    if (on_main_thread()) {
      if constexpr (std::is_void_v<R>) {
        fn();
        return {};
      } else {
        return fn();
      }
    }
    auto task = std::make_shared<std::packaged_task<R()>>(std::forward<F>(fn));
    auto done = task->get_future();
    if (!post([task] { (*task)(); })) return std::unexpected(std::string("event loop has ended"));
    try {
      return detail::future_result<std::string>(done);
    } catch (const std::future_error&) {  // the queued request was dropped unrun
      return std::unexpected(std::string("event loop has ended"));
    }
  }

  // The loop ends the process with this code (after clean-up). False when it cannot be posted.
  bool request_exit(int code) const;
  void cleanup_before_exit() const;

  const AppContext& context() const;
  static bool on_main_thread();
  bool valid() const { return static_cast<bool>(m_state); }
  AppState* state_ptr() const { return m_state.get(); }

 private:
  bool manage_erased(std::type_index type, std::shared_ptr<void> value) const;
  void* state_erased(std::type_index type) const;
  std::shared_ptr<AppState> m_state;
};

class App {
 public:
  explicit App(std::shared_ptr<AppState> state);
  AppHandle handle() const;
  // Runs setup, then the event loop; ends the process with the exit code. Never returns.
  [[noreturn]] void run();

 private:
  std::shared_ptr<AppState> m_state;
};

class AppBuilder {
 public:
  AppBuilder& invoke_handler(InvokeHandler handler);
  AppBuilder& setup(SetupRoutine routine);
  // Starts the toolkit, registers the core plugins, the local asset scheme and the web-view
  // data folders. Fails with the toolkit's reason (e.g. no display).
  std::expected<App, std::string> build(AppContext context);

 private:
  InvokeHandler m_handler;
  SetupRoutine m_setup;
};

}  // namespace ws
