// Toolkit signals of a window: they keep WindowState current and reach its listeners.
#include "internal.hpp"

namespace ws {
namespace {

constexpr const char* kStateKey = "ws-window-state";

using StateHolder = std::shared_ptr<WindowState>;

WindowState& state_of(gpointer data) { return *static_cast<WindowState*>(data); }

// Settings signals carry the window itself; its state hangs on it until it is finalised.
WindowState* state_of_widget(gpointer widget) {
  auto* holder = static_cast<StateHolder*>(g_object_get_data(G_OBJECT(widget), kStateKey));
  return holder ? holder->get() : nullptr;
}

void emit(WindowState& window, WindowEventKind kind, bool focused = false) {
  emit_window_event(window, WindowEvent{kind, focused});
}

gboolean on_focus_in(GtkWidget*, GdkEventFocus*, gpointer data) {
  emit(state_of(data), WindowEventKind::Focused, true);
  return FALSE;
}

gboolean on_focus_out(GtkWidget*, GdkEventFocus*, gpointer data) {
  emit(state_of(data), WindowEventKind::Focused, false);
  return FALSE;
}

gboolean on_configure(GtkWidget*, GdkEventConfigure* event, gpointer data) {
  WindowState& window = state_of(data);
  const bool resized = event->width != window.last_width || event->height != window.last_height;
  const bool moved = event->x != window.last_x || event->y != window.last_y;
  window.last_width = event->width;
  window.last_height = event->height;
  window.last_x = event->x;
  window.last_y = event->y;
  if (event->width == window.pending_width && event->height == window.pending_height) {
    window.pending_width = window.pending_height = 0;
    if (window.center_when_sized) center_on_workarea(window);
  }
  if (resized) emit(window, WindowEventKind::Resized);
  if (moved) emit(window, WindowEventKind::Moved);
  return FALSE;
}

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  emit(state_of(data), WindowEventKind::CloseRequested);
  return FALSE;  // the toolkit goes on to destroy the window
}

// Read from the event itself: the window's own getters can still hold the old state here.
gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  WindowState& window = state_of(data);
  window.maximized = event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED;
  window.fullscreen = event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN;
  window.minimized = event->new_window_state & GDK_WINDOW_STATE_ICONIFIED;
  return FALSE;
}

void on_scale_factor(GObject*, GParamSpec*, gpointer data) { emit(state_of(data), WindowEventKind::ScaleFactorChanged); }

void on_theme(GObject*, GParamSpec*, gpointer widget) {
  if (WindowState* window = state_of_widget(widget); window && window->window)
    emit(*window, WindowEventKind::ThemeChanged);
}

void on_destroy(GtkWidget*, gpointer data) {
  auto window = state_of(data).shared_from_this();
  window->open = false;
  auto app = window->app.lock();
  if (app) {
    std::lock_guard lock(app->mutex);
    auto found = app->windows.find(window->label);
    if (found != app->windows.end() && found->second == window) app->windows.erase(found);
  }
  emit(*window, WindowEventKind::Destroyed);
  if (app) channel_detach(*app, *window);
  window->window = nullptr;
  window->webview = nullptr;
  window->listeners.clear();  // they may hold handles of this window
  if (app) window_closed(*app);
}

void free_holder(gpointer holder) { delete static_cast<StateHolder*>(holder); }

}  // namespace

void emit_window_event(WindowState& window, const WindowEvent& event) {
  // A copy: a listener may add listeners or close the window.
  const auto listeners = window.listeners;
  for (const auto& listener : listeners) listener(event);
}

void connect_window_signals(const std::shared_ptr<WindowState>& state) {
  GtkWidget* widget = GTK_WIDGET(state->window);
  WindowState* raw = state.get();
  g_object_set_data_full(G_OBJECT(widget), kStateKey, new StateHolder(state), free_holder);
  g_signal_connect(widget, "focus-in-event", G_CALLBACK(on_focus_in), raw);
  g_signal_connect(widget, "focus-out-event", G_CALLBACK(on_focus_out), raw);
  g_signal_connect(widget, "configure-event", G_CALLBACK(on_configure), raw);
  g_signal_connect(widget, "delete-event", G_CALLBACK(on_delete), raw);
  g_signal_connect(widget, "window-state-event", G_CALLBACK(on_window_state), raw);
  g_signal_connect(widget, "notify::scale-factor", G_CALLBACK(on_scale_factor), raw);
  g_signal_connect(widget, "destroy", G_CALLBACK(on_destroy), raw);
  GtkSettings* settings = gtk_settings_get_default();
  g_signal_connect_object(settings, "notify::gtk-theme-name", G_CALLBACK(on_theme), widget, GConnectFlags(0));
  g_signal_connect_object(settings, "notify::gtk-application-prefer-dark-theme", G_CALLBACK(on_theme), widget,
                          GConnectFlags(0));
}

}  // namespace ws
