// The web-view plugin: each window holds one web view, labelled like the window.
#include "plugins.hpp"

namespace ws {

namespace {

using Json = nlohmann::json;

// Labels are copied out under the lock and the answer is sent after its release. A window that is
// closed or has no web view is left out, and one label serves as both names.
void get_all_webviews(Invocation& call, AppState& app) {
  Json all = Json::array();
  {
    std::lock_guard lock(app.mutex);
    for (const auto& [label, window] : app.windows)
      if (window->open && window->webview) all.push_back({{"label", label}, {"windowLabel", label}});
  }
  resolve_value(call, all);
}

void webview_position(Invocation& call, AppState& app) {
  auto window = target_window(call, app);
  if (!window) return;
  // target_window vouches for the GTK window but not for a web view inside it, so each query here
  // checks that itself.
  if (!window->webview) return call.reject("webview not found");
  int x = 0, y = 0;
  // Maps the view's top-left corner into the window's coordinates, so the answer is relative to
  // the window and not to the screen.
  gtk_widget_translate_coordinates(GTK_WIDGET(window->webview), GTK_WIDGET(window->window), 0, 0, &x, &y);
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window->webview));
  // GTK measures in logical pixels and the page gets physical ones: an offset of 37 at scale 2 is
  // answered as 74.
  resolve_value(call, Json{{"x", x * scale}, {"y", y * scale}});
}

// Reports the space GTK has currently allocated to the view, in physical pixels: 800 by 600 at
// scale 2 gives 1600 by 1200.
void webview_size(Invocation& call, AppState& app) {
  auto window = target_window(call, app);
  if (!window) return;
  if (!window->webview) return call.reject("webview not found");
  GtkWidget* view = GTK_WIDGET(window->webview);
  const int scale = gtk_widget_get_scale_factor(view);
  resolve_value(call, Json{{"width", gtk_widget_get_allocated_width(view) * scale},
                           {"height", gtk_widget_get_allocated_height(view) * scale}});
}

// The inspector stays off in this shell; the toggle is accepted and does nothing.
void internal_toggle_devtools(Invocation& call, AppState&) { call.resolve_null(); }

constexpr PluginCommand kCommands[] = {
    {"get_all_webviews", get_all_webviews},
    {"internal_toggle_devtools", internal_toggle_devtools},
    {"webview_position", webview_position},
    {"webview_size", webview_size},
};

}  // namespace

const Plugin webview_plugin{"webview", kCommands};

}  // namespace ws
