// The window plugin's queries, answered from the real GTK window of the caller (or `label`).
#include <cmath>

#include "plugins.hpp"

namespace ws {

namespace {

using Json = nlohmann::json;
using Run = void (*)(Invocation&, AppState&);

// Rounds to the nearest whole number, with halves going away from zero: 799.5 becomes 800. Whole
// numbers make the JSON carry 800 and not 800.0.
Json size_json(double width, double height) {
  return {{"width", std::llround(width)}, {"height", std::llround(height)}};
}
// Coordinates may be negative, for example on a monitor placed left of the origin; -0.5 rounds to
// -1.
Json position_json(double x, double y) { return {{"x", std::llround(x)}, {"y", std::llround(y)}}; }

// Describes a monitor in physical pixels by multiplying GDK's logical values by that monitor's own
// scale: 1920 by 1080 at scale 2 is reported as 3840 by 2160. No monitor gives JSON null, so
// callers can pass on a null pointer unchecked.
Json monitor_json(GdkMonitor* monitor) {
  if (!monitor) return nullptr;
  GdkRectangle area, work;
  gdk_monitor_get_geometry(monitor, &area);
  // The work area is the part of the monitor left over by panels and docks, so it can be smaller
  // than the geometry and start at another point.
  gdk_monitor_get_workarea(monitor, &work);
  const int scale = gdk_monitor_get_scale_factor(monitor);
  const char* model = gdk_monitor_get_model(monitor);
  // GDK may not know the model, and a JSON string cannot be built from a null pointer, so that
  // case becomes an explicit JSON null.
  return {{"name", model ? Json(model) : Json(nullptr)},
          {"size", size_json(area.width * scale, area.height * scale)},
          {"position", position_json(area.x * scale, area.y * scale)},
          {"scaleFactor", static_cast<double>(scale)},
          {"workArea",
           {{"position", position_json(work.x * scale, work.y * scale)},
            {"size", size_json(work.width * scale, work.height * scale)}}}};
}

GdkDisplay* display_of(const WindowState& window) { return gtk_widget_get_display(GTK_WIDGET(window.window)); }

// Sizes and positions go to the page as whole physical pixels; other values as they are.
Json answer_json(const Size& size) { return size_json(size.width, size.height); }
// For Size and Position these plain overloads win over the template below, which passes any other
// result type to the JSON library unchanged.
Json answer_json(const Position& position) { return position_json(position.x, position.y); }
template <class T>
Json answer_json(const T& value) {
  return value;
}

// A query of the Window handle, answered with its value or its error text.
template <auto Query>
void window_query(Invocation& call, AppState& app) {
  auto window = target_window(call, app);
  if (!window) return;
  // Query is a pointer to a Window member fixed at compile time, so each instantiation is an
  // ordinary function that fits the command table. The temporary handle shares the window state
  // for the length of the call.
  auto result = (Window(window).*Query)();
  if (!result) return call.reject(result.error());
  resolve_value(call, answer_json(*result));
}

// Queries that the Window handle does not carry, read straight from GTK.
template <bool (*Read)(WindowState&)>
void gtk_query(Invocation& call, AppState& app) {
  auto window = target_window(call, app);
  if (!window) return;
  // target_window has already ruled out a missing GTK window, so the Read functions use w.window
  // without a check.
  call.resolve_bool(Read(*window));
}

bool read_always_on_top(WindowState& w) {
  // A widget has no GdkWindow until it is realized; such a window is reported as not on top.
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w.window));
  return gdk && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_ABOVE) != 0;
}
bool read_closable(WindowState& w) { return gtk_window_get_deletable(w.window); }
bool read_enabled(WindowState& w) { return gtk_widget_get_sensitive(GTK_WIDGET(w.window)); }
// Resizability stands in for maximizability, the same test that internal_toggle_maximize applies
// before it acts.
bool read_maximizable(WindowState& w) { return gtk_window_get_resizable(w.window); }
// Answers true without looking at the window; target_window has still checked that it exists and
// is open.
bool read_minimizable(WindowState&) { return true; }

void current_monitor(Invocation& call, AppState& app) {
  auto window = target_window(call, app);
  if (!window) return;
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window->window));
  // A window not yet realized lies on no monitor, so the answer is null and not an error.
  resolve_value(call, gdk ? monitor_json(gdk_display_get_monitor_at_window(display_of(*window), gdk)) : Json());
}

void primary_monitor(Invocation& call, AppState& app) {
  auto window = target_window(call, app);
  if (!window) return;
  // Here the window supplies just the display; where it stands on the screen plays no part.
  resolve_value(call, monitor_json(default_monitor(display_of(*window))));
}

void available_monitors(Invocation& call, AppState& app) {
  auto window = target_window(call, app);
  if (!window) return;
  GdkDisplay* display = display_of(*window);
  // Starting from an explicit array makes a display without monitors answer [] and not null.
  Json all = Json::array();
  for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i)
    all.push_back(monitor_json(gdk_display_get_monitor(display, i)));
  resolve_value(call, all);
}

// Finds the monitor that contains a physical point and answers null when none does. The point is
// scaled down by the window's factor, and the monitor found is then described by monitor_json with
// its own.
void monitor_from_point(Invocation& call, AppState& app) {
  auto window = target_window(call, app);
  if (!window) return;
  // Both arguments are read before either is reported missing, so a wrongly typed y is named even
  // when x is absent.
  auto x = call.arg_opt_number("x");
  if (!x) return call.reject(x.error());
  auto y = call.arg_opt_number("y");
  if (!y) return call.reject(y.error());
  if (!*x) return call.reject(call.missing_arg_text("x"));
  if (!*y) return call.reject(call.missing_arg_text("y"));
  // The point is physical; GDK places monitors in its own (scaled) pixels.
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window->window));
  GdkDisplay* display = display_of(*window);
  // Compared in double: a point from the page may lie far beyond any int.
  const double px = std::floor(**x / scale), py = std::floor(**y / scale);
  for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    GdkRectangle area;
    gdk_monitor_get_geometry(monitor, &area);
    // The left and top edges are inclusive, the right and bottom ones exclusive, so neighbours do
    // not both claim a border. At scale 2, x = 3840 becomes 1920: outside a monitor covering 0 to
    // 1919, inside the one starting at 1920.
    if (px >= area.x && px < area.x + area.width && py >= area.y && py < area.y + area.height)
      return resolve_value(call, monitor_json(monitor));
  }
  resolve_value(call, nullptr);
}

void cursor_position(Invocation& call, AppState& app) {
  auto window = target_window(call, app);
  if (!window) return;
  GdkSeat* seat = gdk_display_get_default_seat(display_of(*window));
  // A display can lack a seat, and a seat can lack a pointer, as with touch input alone; both end
  // in the rejection below.
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return call.reject("no pointer device");
  int x = 0, y = 0;
  // The position is relative to the whole screen, not to the window. The null argument means the
  // screen the pointer is on is not wanted.
  gdk_device_get_position(pointer, nullptr, &x, &y);
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window->window));
  // The casts keep these values floating point in the JSON, unlike the whole numbers that
  // position_json yields.
  resolve_value(call, Json{{"x", static_cast<double>(x * scale)}, {"y", static_cast<double>(y * scale)}});
}

void get_all_windows(Invocation& call, AppState& app) {
  Json labels = Json::array();
  {
    // The lock covers just the walk over the map and is released before the answer is sent.
    std::lock_guard lock(app.mutex);
    for (const auto& [label, window] : app.windows)
      if (window->open) labels.push_back(label);
  }
  resolve_value(call, labels);
}

void theme(Invocation& call, AppState& app) {
  // The window is looked up just to reject a bad label; the theme itself is a setting shared by
  // the whole process.
  if (!target_window(call, app)) return;
  // g_object_get writes a gboolean, which is an int, through this pointer, so a one-byte bool
  // would be overrun. Without settings it stays FALSE and the answer is "light".
  gboolean dark = FALSE;
  if (GtkSettings* settings = gtk_settings_get_default())
    g_object_get(settings, "gtk-application-prefer-dark-theme", &dark, nullptr);
  call.resolve_string(dark ? "dark" : "light");
}

void internal_toggle_maximize(Invocation& call, AppState& app) {
  auto window = target_window(call, app);
  if (!window) return;
  Window handle(window);
  // A window of fixed size is left alone and the call still succeeds, so the page sees no error.
  if (!gtk_window_get_resizable(window->window)) return call.resolve_null();
  auto maximized = handle.is_maximized();
  if (!maximized) return call.reject(maximized.error());
  // The state is read first and then reversed: a maximized window is restored, any other is
  // maximized.
  Status done = *maximized ? handle.unmaximize() : handle.maximize();
  if (!done) return call.reject(done.error());
  call.resolve_null();
}

void not_on_this_platform(Invocation& call, AppState&) {
  const std::string& key = call.command();
  // Keeps the part after the bar: "plugin:window|activity_name" is reported as "activity_name".
  // Without a bar, npos + 1 wraps to 0 and the whole text is kept.
  call.reject(key.substr(key.find('|') + 1) + " is not available on this platform");
}

// Both query templates are instantiated here, one function per entry. Lookup compares names one by
// one, so the order of entries does not matter for finding them.
constexpr PluginCommand kCommands[] = {
    {"activity_name", not_on_this_platform},
    {"available_monitors", available_monitors},
    {"current_monitor", current_monitor},
    {"cursor_position", cursor_position},
    {"get_all_windows", get_all_windows},
    {"inner_position", window_query<&Window::inner_position>},
    {"inner_size", window_query<&Window::inner_size>},
    {"internal_toggle_maximize", internal_toggle_maximize},
    {"is_always_on_top", gtk_query<read_always_on_top>},
    {"is_closable", gtk_query<read_closable>},
    {"is_decorated", window_query<&Window::is_decorated>},
    {"is_enabled", gtk_query<read_enabled>},
    {"is_focused", window_query<&Window::is_focused>},
    {"is_fullscreen", window_query<&Window::is_fullscreen>},
    {"is_maximizable", gtk_query<read_maximizable>},
    {"is_maximized", window_query<&Window::is_maximized>},
    {"is_minimizable", gtk_query<read_minimizable>},
    {"is_minimized", window_query<&Window::is_minimized>},
    {"is_resizable", window_query<&Window::is_resizable>},
    {"is_visible", window_query<&Window::is_visible>},
    {"monitor_from_point", monitor_from_point},
    {"outer_position", window_query<&Window::outer_position>},
    {"outer_size", window_query<&Window::outer_size>},
    {"primary_monitor", primary_monitor},
    {"scale_factor", window_query<&Window::scale_factor>},
    {"scene_identifier", not_on_this_platform},
    {"theme", theme},
    {"title", window_query<&Window::title>},
};

}  // namespace

const Plugin window_plugin{"window", kCommands};

}  // namespace ws
