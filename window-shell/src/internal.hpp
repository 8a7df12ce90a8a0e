// State shared by the window-shell sources; never included from outside window-shell/.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "window_shell/app.hpp"
#include "window_shell/context.hpp"
#include "window_shell/window.hpp"

namespace ws {

struct Channel;  // the invoke channel and event registry (channel.cpp)

struct AppState {
  AppContext context;
  InvokeHandler handler;
  SetupRoutine setup;

  std::mutex mutex;  // guards windows and managed
  std::map<std::string, std::shared_ptr<WindowState>, std::less<>> windows;
  std::unordered_map<std::type_index, std::shared_ptr<void>> managed;

  std::atomic<bool> loop_running{false};
  std::atomic<bool> loop_ended{false};
  std::atomic<int> exit_code{0};

  WebKitWebContext* web_context = nullptr;  // one per process, data under the identifier
  std::string local_scheme;                 // the app's own URI scheme
  std::unique_ptr<Channel> channel;
};

struct WindowState {
  std::string label;
  std::weak_ptr<AppState> app;
  GtkWindow* window = nullptr;        // owned by GTK; null once destroyed
  WebKitWebView* webview = nullptr;   // child of window
  std::atomic<bool> open{false};
  std::vector<std::function<void(const WindowEvent&)>> listeners;  // main thread only
};

// Provided by channel.cpp: wires the invoke channel and the page-API script into a new web
// view's content manager (before its first load), and delivers events to listening pages.
void channel_create(AppState& app);
void channel_attach(AppState& app, WindowState& window, WebKitUserContentManager* manager);
void channel_detach(AppState& app, WindowState& window);
bool channel_emit(AppState& app, std::string_view event, const std::string& json_payload,
                  const std::string* target_label);

// Provided by app.cpp.
std::shared_ptr<WindowState> find_window_state(AppState& app, std::string_view label);
bool post_to_main(AppState& app, std::function<void()> fn);

}  // namespace ws
