// Windows by label. A Window is a cheap handle that any thread may hold; every operation runs
// on the main thread (at once when called there, else posted and waited for) and returns its
// result. Operations on a window that has been closed fail with "window not found".
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

typedef struct _WebKitWebView WebKitWebView;

namespace ws {

class AppHandle;
struct WindowState;  // internal

using Status = std::expected<void, std::string>;

enum class WindowEventKind { Focused, Resized, Moved, CloseRequested, Destroyed, ScaleFactorChanged, ThemeChanged };

struct WindowEvent {
  WindowEventKind kind;
  bool focused = false;  // with Focused: true when the window gained the input focus
};

struct Size {
  double width = 0, height = 0;
};
struct Position {
  double x = 0, y = 0;
};

class Window {
 public:
  Window() = default;
  explicit Window(std::shared_ptr<WindowState> state);

  const std::string& label() const;
  AppHandle app() const;
  bool is_open() const;

  Status show() const;
  Status hide() const;
  Status set_focus() const;
  Status maximize() const;
  Status unmaximize() const;
  Status set_fullscreen(bool on) const;
  Status set_decorations(bool on) const;
  Status center() const;
  Status set_size(double logical_width, double logical_height) const;  // inner size
  Status set_title(std::string title) const;
  Status close() const;

  // Queries (main thread, answered from the real GTK window).
  std::expected<std::string, std::string> title() const;
  std::expected<Size, std::string> inner_size() const;     // physical pixels
  std::expected<Size, std::string> outer_size() const;
  std::expected<Position, std::string> inner_position() const;
  std::expected<Position, std::string> outer_position() const;
  std::expected<double, std::string> scale_factor() const;
  std::expected<bool, std::string> is_maximized() const;
  std::expected<bool, std::string> is_fullscreen() const;
  std::expected<bool, std::string> is_decorated() const;
  std::expected<bool, std::string> is_focused() const;
  std::expected<bool, std::string> is_visible() const;
  std::expected<bool, std::string> is_minimized() const;
  std::expected<bool, std::string> is_resizable() const;

  // Web view.
  std::expected<std::string, std::string> url() const;
  Status navigate(const std::string& url) const;
  // Cookies, storage and caches of the data folder. WebKit clears them asynchronously: on_finished
  // runs on the main thread once the clearing has finished (with its error, if any). When the
  // clearing cannot be started (the window is gone) the result says so and on_finished never runs.
  Status clear_browsing_data(std::function<void(Status)> on_finished) const;
  // The same, returning once the clearing has finished. Not on the main thread, whose loop is the
  // one that finishes it: there it fails at once and clears nothing.
  Status clear_browsing_data_and_wait() const;
  Status eval(const std::string& script) const;
  Status with_webview(std::function<void(WebKitWebView*)> fn) const;

  // Listener runs on the main thread for every event of this window; lives as long as it.
  Status add_event_listener(std::function<void(const WindowEvent&)> listener) const;

  WindowState* state() const { return m_state.get(); }

 private:
  std::shared_ptr<WindowState> m_state;
};

struct ExternalUrl {
  std::string url;
};
struct AppAsset {
  std::string path;  // "index.html"
};
using WindowUrl = std::variant<ExternalUrl, AppAsset>;

class WindowBuilder {
 public:
  WindowBuilder(AppHandle app, std::string label, WindowUrl url);
  WindowBuilder& title(std::string title);
  WindowBuilder& inner_size(double logical_width, double logical_height);
  WindowBuilder& min_inner_size(double logical_width, double logical_height);
  WindowBuilder& maximized(bool on);
  WindowBuilder& visible(bool on);
  WindowBuilder& focused(bool on);               // window takes the focus when shown
  WindowBuilder& webview_focused(bool on);       // and its web view
  WindowBuilder& init_script(std::string js);    // main frame, before the page's scripts
  // Builds on the main thread. A label that an open window holds fails with
  // "a window with label `LABEL` already exists".
  std::expected<Window, std::string> build();

  struct Settings;  // opaque: what the calls above collected

 private:
  std::shared_ptr<Settings> m_settings;
};

}  // namespace ws
