// State shared by the window-shell sources; never included from outside window-shell/.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "window_shell/app.hpp"
#include "window_shell/context.hpp"
#include "window_shell/gobject.hpp"
#include "window_shell/window.hpp"

namespace ws {

struct Channel;  // the invoke channel and event registry (channel.cpp)

struct AppState : std::enable_shared_from_this<AppState> {
  AppContext context;
  InvokeHandler handler;
  SetupRoutine setup;

  std::mutex mutex;  // guards windows and managed
  std::map<std::string, std::shared_ptr<WindowState>, std::less<>> windows;
  std::unordered_map<std::type_index, std::shared_ptr<void>> managed;

  std::atomic<bool> loop_running{false};
  std::atomic<bool> loop_ended{false};
  std::atomic<bool> exiting{false};  // set by cleanup: closing windows then is no "last window" exit
  std::atomic<int> exit_code{0};

  GObjectPtr<WebKitWebContext> web_context;  // one per process, data under the identifier
  std::string local_scheme;                 // the app's own URI scheme ("wsapp")
  std::string local_host;                   // its host ("localhost"): pages load scheme://host/path
  // Shared, not unique: its deleter is fixed where Channel is complete, so AppState's own
  // destructor does not need it.
  std::shared_ptr<Channel> channel;
};

struct WindowState : std::enable_shared_from_this<WindowState> {
  std::string label;
  std::weak_ptr<AppState> app;
  GtkWindow* window = nullptr;        // owned by GTK; null once destroyed
  WebKitWebView* webview = nullptr;   // child of window
  std::atomic<bool> open{false};
  std::vector<std::function<void(const WindowEvent&)>> listeners;  // main thread only

  // Main thread only: what the toolkit last reported.
  bool maximized = false;
  bool fullscreen = false;
  bool minimized = false;
  int last_x = 0, last_y = 0, last_width = 0, last_height = 0;  // of the last configure event
  int pending_width = 0, pending_height = 0;  // a resize asked for and not yet configured
  int min_width = 0, min_height = 0;          // the minimum inner size the toolkit enforces
  bool center_when_sized = false;             // a centring asked for before a pending resize landed
};

// Provided by channel.cpp: wires the invoke channel and the page-API scripts (the context's
// page_api_scripts) into a new web view's content manager, before its first load and before
// the window's own init scripts; window.webview and window.window are set by then. Delivers
// events to listening pages.
void channel_create(AppState& app);
void channel_attach(AppState& app, WindowState& window, WebKitUserContentManager* manager);
void channel_detach(AppState& app, WindowState& window);
bool channel_emit(AppState& app, std::string_view event, const std::string& json_payload,
                  const std::string* target_label);

// Provided by app.cpp.
std::shared_ptr<WindowState> find_window_state(AppState& app, std::string_view label);
// Centres the window on its monitor's work area (main thread).
void center_on_workarea(WindowState& window);
bool post_to_main(AppState& app, std::move_only_function<void()> fn);
// Marks the calling thread as the one that runs the event loop.
void set_main_thread();
// Called when a window has gone: the last one ends the loop with 0.
void window_closed(AppState& app);

// Provided by asset_scheme.cpp: serves the asset table on the app's own scheme.
void register_asset_scheme(AppState& app);
// The asset's bytes, decompressed; nullopt when the stored data is not valid brotli.
std::optional<std::string> decompress_asset(const std::vector<std::uint8_t>& compressed);
// Content type by file extension ("text/html; charset=utf-8" for ".html").
std::string content_type_for(std::string_view path);

// Provided by icon.cpp: the icon as a pixbuf, or empty when its pixels do not fit its size.
GObjectPtr<GdkPixbuf> icon_pixbuf(const Icon& icon);

// Provided by window.cpp: a logical size in whole pixels, at least 1 and at most 65535.
int logical_pixels(double value);
// The primary monitor, or the first one where none is set (plain X servers); null without any.
GdkMonitor* default_monitor(GdkDisplay* display);

// Provided by window_events.cpp: toolkit signals -> WindowState and its listeners.
void connect_window_signals(const std::shared_ptr<WindowState>& window);
void emit_window_event(WindowState& window, const WindowEvent& event);
// A user-time stamp the window manager accepts for taking the focus (the X server's time).
guint32 focus_timestamp(GtkWidget* window);

}  // namespace ws
