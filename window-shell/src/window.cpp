// Window operations: each runs on the main thread against the live GTK window.
#include <algorithm>
#include <cmath>
#include <future>

#include "internal.hpp"

namespace ws {
namespace {

// Carries out the calls of Window on a live GTK window. A Window is a handle on a shared
// WindowState; act() and ask() wrap a small function and pass it to on_main(), which runs it on
// the main thread if the window is still open and brings back its result or an error. GTK works in
// logical pixels here, and the size and position queries multiply by the scale factor on the way
// out. set_size() leaves the wanted size in the state and centring reads it, so the two can be
// called in a row.
std::unexpected<std::string> not_found() { return std::unexpected(std::string("window not found")); }

// Runs body(state) on the main thread while the window is open; body returns an expected.
template <class F>
auto on_main(const std::shared_ptr<WindowState>& state, F body) -> std::invoke_result_t<F&, WindowState&> {
  using Result = std::invoke_result_t<F&, WindowState&>;
  if (!state) return not_found();
  // The lock keeps the application alive for the length of the call; if it is gone already, the
  // window counts as gone too.
  auto app = state->app.lock();
  if (!app) return not_found();
  // The captured state stays alive until the task has run. Two results are nested: the outer one
  // carries a failure of run_on_main(), the inner one is the body's own.
  auto result = AppHandle(app).run_on_main([state, body = std::move(body)]() mutable -> Result {
    if (!state->window || !state->open) return not_found();  // also while it is being destroyed
    return body(*state);
  });
  if (!result) return std::unexpected(result.error());
  return std::move(*result);
}

// Success means the action ran, not that the window manager has followed it yet.
template <class F>
Status act(const std::shared_ptr<WindowState>& state, F action) {
  return on_main(state, [action = std::move(action)](WindowState& window) mutable -> Status {
    action(window);
    return {};
  });
}

// The caller names T, because the query returns a bare value that is wrapped here.
template <class T, class F>
std::expected<T, std::string> ask(const std::shared_ptr<WindowState>& state, F query) {
  return on_main(state, [query = std::move(query)](WindowState& window) mutable -> std::expected<T, std::string> {
    return query(window);
  });
}

GtkWidget* widget(const WindowState& window) { return GTK_WIDGET(window.window); }

double scale(const WindowState& window) { return gtk_widget_get_scale_factor(widget(window)); }

// The frame's rectangle (decorations included) in logical pixels; the content's before mapping.
GdkRectangle frame_rect(const WindowState& window) {
  GdkRectangle rect{};
  // The real frame is known once the window is mapped; before that, GTK's own position and size
  // stand in.
  if (GdkWindow* native = gtk_widget_get_window(widget(window)); native && gtk_widget_get_mapped(widget(window))) {
    gdk_window_get_frame_extents(native, &rect);
    return rect;
  }
  gtk_window_get_position(window.window, &rect.x, &rect.y);
  gtk_window_get_size(window.window, &rect.width, &rect.height);
  return rect;
}

// A size asked for and not yet configured counts: centring right after a resize must use it.
void content_size(const WindowState& window, int& width, int& height) {
  gtk_window_get_size(window.window, &width, &height);
  // set_size() stores both values together, each at least 1, so the width alone tells whether a
  // resize is pending.
  if (window.pending_width > 0) {
    width = window.pending_width;
    height = window.pending_height;
  }
}

}  // namespace

void center_on_workarea(WindowState& window) {
  // A resize still on its way changes the frame the window manager places: centre once more when it lands.
  window.center_when_sized = window.pending_width > 0;
  GdkDisplay* display = gtk_widget_get_display(widget(window));
  GdkWindow* native = gtk_widget_get_window(widget(window));
  GdkMonitor* monitor = native ? gdk_display_get_monitor_at_window(display, native) : nullptr;
  // A window not yet realized has no native window to locate a monitor by.
  if (!monitor) monitor = default_monitor(display);
  if (!monitor) return;
  GdkRectangle area;
  gdk_monitor_get_workarea(monitor, &area);
  int width = 0, height = 0;
  content_size(window, width, height);
  // The decorations' share: frame and content both as the X server has them now. GTK's own idea of
  // the size can already hold a resize the frame has not followed yet (just after leaving full screen).
  int current_width = 0, current_height = 0;
  if (native && gtk_widget_get_mapped(widget(window))) {
    gdk_window_get_geometry(native, nullptr, nullptr, &current_width, &current_height);
  } else {
    gtk_window_get_size(window.window, &current_width, &current_height);
  }
  const GdkRectangle frame = frame_rect(window);
  // With content 800x600 in a frame of 800x637 the height grows by 37. In a work area of 1920x1040
  // at (0, 40) the window then goes to x = 560 and y = 40 + 403 / 2 = 241. max() keeps the share
  // from going negative when the two sizes disagree.
  width += std::max(0, frame.width - current_width);
  height += std::max(0, frame.height - current_height);
  gtk_window_move(window.window, area.x + (area.width - width) / 2, area.y + (area.height - height) / 2);
}

namespace {

void focus(WindowState& window) {
  gtk_window_present_with_time(window.window, focus_timestamp(widget(window)));
  // Presenting the window does not choose a widget inside it; this sends the keys to the page.
  gtk_widget_grab_focus(GTK_WIDGET(window.webview));
}

using ClearDone = std::function<void(Status)>;

// Takes over the ClearDone that clear_browsing_data() allocated and frees it once the callback has
// returned, so it must be called once per pointer.
void on_data_cleared(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<ClearDone> done(static_cast<ClearDone*>(data));
  g_autoptr(GError) error = nullptr;
  if (webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result, &error))
    (*done)({});
  else
    (*done)(std::unexpected(std::string(error ? error->message : "clearing browsing data failed")));
}

}  // namespace

int logical_pixels(double value) {
  // NaN, infinities, zero and negatives become 1, so infinity does not turn into the upper limit.
  // 800.5 gives 801.
  if (!std::isfinite(value) || value < 1) return 1;
  // Capped before the conversion, so the value fits an int.
  return static_cast<int>(std::lround(std::min(value, 65535.0)));
}

GdkMonitor* default_monitor(GdkDisplay* display) {
  GdkMonitor* primary = gdk_display_get_primary_monitor(display);
  // A display may have no primary monitor, and none at all when nothing is connected; the result
  // can then be null, which callers must test.
  return primary ? primary : gdk_display_get_monitor(display, 0);
}

Window::Window(std::shared_ptr<WindowState> state) : m_state(std::move(state)) {}

const std::string& Window::label() const {
  // label() returns a reference, so an empty handle needs a string that outlives the call.
  static const std::string none;
  return m_state ? m_state->label : none;
}

AppHandle Window::app() const { return AppHandle(m_state ? m_state->app.lock() : nullptr); }

// Read on the calling thread, without a trip to the main one. The window can close right after, so
// a later call may still fail.
bool Window::is_open() const { return m_state && m_state->open; }

Status Window::show() const {
  // Presenting shows a hidden window and also raises one that is already visible.
  return act(m_state, [](WindowState& w) { gtk_window_present_with_time(w.window, focus_timestamp(widget(w))); });
}

Status Window::hide() const {
  return act(m_state, [](WindowState& w) { gtk_widget_hide(widget(w)); });
}

Status Window::set_focus() const { return act(m_state, focus); }

Status Window::maximize() const {
  return act(m_state, [](WindowState& w) { gtk_window_maximize(w.window); });
}

Status Window::unmaximize() const {
  return act(m_state, [](WindowState& w) { gtk_window_unmaximize(w.window); });
}

Status Window::set_fullscreen(bool on) const {
  return act(m_state, [on](WindowState& w) { on ? gtk_window_fullscreen(w.window) : gtk_window_unfullscreen(w.window); });
}

Status Window::set_decorations(bool on) const {
  return act(m_state, [on](WindowState& w) { gtk_window_set_decorated(w.window, on); });
}

Status Window::center() const { return act(m_state, center_on_workarea); }

Status Window::set_size(double logical_width, double logical_height) const {
  // logical_pixels() gives at least 1, which the tests for pending_width > 0 depend on. With
  // min_width 400 and 300 asked for, GTK is given 300 while the pending width is 400.
  return act(m_state, [width = logical_pixels(logical_width), height = logical_pixels(logical_height)](WindowState& w) {
    // The toolkit enforces the minimum size, so that is the size the window will get.
    w.pending_width = std::max(width, w.min_width);
    w.pending_height = std::max(height, w.min_height);
    gtk_window_resize(w.window, width, height);
  });
}

Status Window::set_title(std::string title) const {
  return act(m_state, [title = std::move(title)](WindowState& w) { gtk_window_set_title(w.window, title.c_str()); });
}

// Listeners hear CloseRequested as when the user closes it; then it goes at once, so that its
// label is free when close() returns.
Status Window::close() const {
  return act(m_state, [](WindowState& w) {
    emit_window_event(w, WindowEvent{WindowEventKind::CloseRequested});
    // A listener may have destroyed the window during the event, so the pointer is tested again.
    if (w.window) gtk_widget_destroy(widget(w));
  });
}

std::expected<std::string, std::string> Window::title() const {
  return ask<std::string>(m_state, [](WindowState& w) {
    // GTK returns null for a window without a title, and a std::string must not be built from
    // null.
    const char* title = gtk_window_get_title(w.window);
    return std::string(title ? title : "");
  });
}

std::expected<Size, std::string> Window::inner_size() const {
  return ask<Size>(m_state, [](WindowState& w) {
    int width = 0, height = 0;
    // Unlike centring, this leaves a pending resize out, so right after set_size() it can still
    // give the old size. A width of 800 at scale 2 is returned as 1600.
    gtk_window_get_size(w.window, &width, &height);
    return Size{width * scale(w), height * scale(w)};
  });
}

std::expected<Size, std::string> Window::outer_size() const {
  return ask<Size>(m_state, [](WindowState& w) {
    const GdkRectangle frame = frame_rect(w);
    return Size{frame.width * scale(w), frame.height * scale(w)};
  });
}

std::expected<Position, std::string> Window::inner_position() const {
  return ask<Position>(m_state, [](WindowState& w) {
    int x = 0, y = 0;
    // The origin is the top left corner of the content, without decorations.
    if (GdkWindow* native = gtk_widget_get_window(widget(w)); native && gtk_widget_get_mapped(widget(w)))
      gdk_window_get_origin(native, &x, &y);
    else
      gtk_window_get_position(w.window, &x, &y);
    return Position{x * scale(w), y * scale(w)};
  });
}

std::expected<Position, std::string> Window::outer_position() const {
  return ask<Position>(m_state, [](WindowState& w) {
    const GdkRectangle frame = frame_rect(w);
    return Position{frame.x * scale(w), frame.y * scale(w)};
  });
}

std::expected<double, std::string> Window::scale_factor() const {
  return ask<double>(m_state, [](WindowState& w) { return scale(w); });
}

std::expected<bool, std::string> Window::is_maximized() const {
  // maximize() does not set this flag itself, so right after that call it may still hold the old
  // value.
  return ask<bool>(m_state, [](WindowState& w) { return w.maximized; });
}

std::expected<bool, std::string> Window::is_fullscreen() const {
  return ask<bool>(m_state, [](WindowState& w) { return w.fullscreen; });
}

std::expected<bool, std::string> Window::is_decorated() const {
  return ask<bool>(m_state, [](WindowState& w) { return bool(gtk_window_get_decorated(w.window)); });
}

std::expected<bool, std::string> Window::is_focused() const {
  return ask<bool>(m_state, [](WindowState& w) { return bool(gtk_window_is_active(w.window)); });
}

std::expected<bool, std::string> Window::is_visible() const {
  return ask<bool>(m_state, [](WindowState& w) { return bool(gtk_widget_get_visible(widget(w))); });
}

std::expected<bool, std::string> Window::is_minimized() const {
  return ask<bool>(m_state, [](WindowState& w) { return w.minimized; });
}

std::expected<bool, std::string> Window::is_resizable() const {
  return ask<bool>(m_state, [](WindowState& w) { return bool(gtk_window_get_resizable(w.window)); });
}

// Before anything has loaded the web view has no address; say so as a browser would.
std::expected<std::string, std::string> Window::url() const {
  return ask<std::string>(m_state, [](WindowState& w) {
    const char* uri = webkit_web_view_get_uri(w.webview);
    return std::string(uri && *uri ? uri : "about:blank");
  });
}

Status Window::navigate(const std::string& url) const {
  // Success means the load was started; whether the page arrives is not reported here.
  return act(m_state, [url](WindowState& w) { webkit_web_view_load_uri(w.webview, url.c_str()); });
}

// on_finished must hold a function, as it is called without a test. If the window is gone the
// action does not run, so the returned error is the one report and on_finished stays uncalled.
Status Window::clear_browsing_data(std::function<void(Status)> on_finished) const {
  return act(m_state, [on_finished = std::move(on_finished)](WindowState& w) {
    WebKitWebsiteDataManager* manager = webkit_web_view_get_website_data_manager(w.webview);
    // A time span of 0 clears data of every age. Clearing finishes after this task has ended, so
    // the callback goes on the heap and on_data_cleared() owns it from here.
    webkit_website_data_manager_clear(manager, WEBKIT_WEBSITE_DATA_ALL, 0, nullptr, on_data_cleared,
                                      new ClearDone(on_finished));
  });
}

Status Window::clear_browsing_data_and_wait() const {
  // Completion arrives through the main loop, so waiting for it on that same thread would block
  // for good.
  if (AppHandle::on_main_thread())
    return std::unexpected(std::string("clearing browsing data cannot be waited for on the main thread"));
  // Shared, because std::function needs a callable it can copy and a promise can only be moved.
  auto promise = std::make_shared<std::promise<Status>>();
  auto done = promise->get_future();
  Status started = clear_browsing_data([promise](Status status) { promise->set_value(std::move(status)); });
  // If the clearing did not start, nothing will fulfil the promise and get() would not return.
  if (!started) return started;
  return done.get();
}

Status Window::eval(const std::string& script) const {
  return act(m_state, [script](WindowState& w) {
    // The length is passed, so a NUL inside the script does not cut it short. No callback is
    // given: the script's value and errors are dropped, and success means it was handed over.
    webkit_web_view_evaluate_javascript(w.webview, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
  });
}

Status Window::with_webview(std::function<void(WebKitWebView*)> fn) const {
  // fn gets the bare pointer on the main thread, where WebKit must be used. It should not keep it,
  // since the view can go when the window closes.
  return act(m_state, [fn = std::move(fn)](WindowState& w) { fn(w.webview); });
}

Status Window::add_event_listener(std::function<void(const WindowEvent&)> listener) const {
  // The list is changed on the main thread, and nothing looks for duplicates: a listener added
  // twice is stored twice.
  return act(m_state, [listener = std::move(listener)](WindowState& w) { w.listeners.push_back(listener); });
}

}  // namespace ws
