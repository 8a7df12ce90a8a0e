// The app handle, the event loop on the main thread and the way other threads reach it.
#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "internal.hpp"

namespace ws {
namespace {

std::atomic<std::thread::id> g_main_thread{};

using Posted = std::move_only_function<void()>;

gboolean run_posted(gpointer data) {
  (*static_cast<Posted*>(data))();
  return G_SOURCE_REMOVE;
}

void free_posted(gpointer data) { delete static_cast<Posted*>(data); }

// Ends the process now, with stdio flushed. Static destructors are skipped on purpose: detached
// workers (the run-time, app threads) may still be running and must not see them torn down.
[[noreturn]] void end_process(int code) {
  std::fflush(nullptr);
  std::_Exit(code);
}

void quit_loop(AppState& app, int code) {
  app.exit_code = code;
  if (gtk_main_level() > 0) gtk_main_quit();
}

gboolean run_setup(gpointer data) {
  auto* app = static_cast<AppState*>(data);
  if (app->setup) {
    SetupRoutine setup = std::move(app->setup);
    auto result = setup(AppHandle(app->shared_from_this()));
    if (!result) {
      std::fprintf(stderr, "%s\n", result.error().c_str());
      end_process(101);
    }
  }
  return G_SOURCE_REMOVE;
}

}  // namespace

void set_main_thread() { g_main_thread = std::this_thread::get_id(); }

bool AppHandle::on_main_thread() { return g_main_thread.load() == std::this_thread::get_id(); }

bool post_to_main(AppState& app, std::move_only_function<void()> fn) {
  if (app.loop_ended) return false;
  // Default priority, not idle: requests from tasks must not wait behind redraws.
  g_idle_add_full(G_PRIORITY_DEFAULT, run_posted, new Posted(std::move(fn)), free_posted);
  return true;
}

std::shared_ptr<WindowState> find_window_state(AppState& app, std::string_view label) {
  std::lock_guard lock(app.mutex);
  auto found = app.windows.find(label);
  if (found == app.windows.end() || !found->second->open) return nullptr;
  return found->second;
}

AppHandle::AppHandle(std::shared_ptr<AppState> state) : m_state(std::move(state)) {}

bool AppHandle::manage_erased(std::type_index type, std::shared_ptr<void> value) const {
  if (!m_state) return false;
  std::lock_guard lock(m_state->mutex);
  return m_state->managed.emplace(type, std::move(value)).second;
}

void* AppHandle::state_erased(std::type_index type) const {
  if (!m_state) return nullptr;
  std::lock_guard lock(m_state->mutex);
  auto found = m_state->managed.find(type);
  return found == m_state->managed.end() ? nullptr : found->second.get();
}

std::optional<Window> AppHandle::find_window(std::string_view label) const {
  if (!m_state) return std::nullopt;
  if (auto window = find_window_state(*m_state, label)) return Window(std::move(window));
  return std::nullopt;
}

bool AppHandle::emit(std::string_view event, std::string json_payload) const {
  if (!m_state) return false;
  return channel_emit(*m_state, event, json_payload, nullptr);
}

bool AppHandle::emit_to(std::string_view target_label, std::string_view event, std::string json_payload) const {
  if (!m_state) return false;
  const std::string target(target_label);
  return channel_emit(*m_state, event, json_payload, &target);
}

bool AppHandle::post(std::move_only_function<void()> fn) const {
  return m_state && post_to_main(*m_state, std::move(fn));
}

bool AppHandle::request_exit(int code) const {
  std::weak_ptr<AppState> weak = m_state;
  return post([weak, code] {
    if (auto app = weak.lock()) quit_loop(*app, code);
  });
}

void AppHandle::cleanup_before_exit() const {
  if (!m_state) return;
  auto close_all = [state = m_state] {
    state->exiting = true;
    std::vector<std::shared_ptr<WindowState>> open;
    {
      std::lock_guard lock(state->mutex);
      for (auto& [label, window] : state->windows) open.push_back(window);
    }
    for (auto& window : open)
      if (window->window) gtk_widget_destroy(GTK_WIDGET(window->window));
  };
  if (on_main_thread()) {
    close_all();
  } else {
    (void)run_on_main(close_all);
  }
}

const AppContext& AppHandle::context() const {
  assert(m_state);
  return m_state->context;
}

App::App(std::shared_ptr<AppState> state) : m_state(std::move(state)) {}

AppHandle App::handle() const { return AppHandle(m_state); }

void App::run() {
  set_main_thread();
  g_idle_add_full(G_PRIORITY_HIGH, run_setup, m_state.get(), nullptr);
  m_state->loop_running = true;
  gtk_main();
  m_state->loop_running = false;
  m_state->loop_ended = true;
  handle().cleanup_before_exit();
  // Let the web views hand their last messages to the web processes before we go.
  for (int i = 0; i < 100 && g_main_context_iteration(nullptr, FALSE); ++i) {
  }
  end_process(m_state->exit_code);
}

// The last window to close ends the program, unless the program itself is closing them.
void window_closed(AppState& app) {
  bool none_left = false;
  {
    std::lock_guard lock(app.mutex);
    none_left = app.windows.empty();
  }
  if (none_left && app.loop_running && !app.exiting) quit_loop(app, 0);
}

}  // namespace ws
