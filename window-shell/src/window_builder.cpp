// Builds a window with its web view on the main thread and registers it by label.
#include "internal.hpp"

namespace ws {

struct WindowBuilder::Settings {
  AppHandle app;
  std::string label;
  WindowUrl url;
  std::optional<std::string> title;
  double width = 800, height = 600;
  std::optional<std::pair<double, double>> min_size;
  bool maximized = false;
  bool visible = true;
  bool focused = true;
  bool webview_focused = true;
  std::vector<std::string> init_scripts;
};

namespace {

std::string label_taken(const std::string& label) { return "a window with label `" + label + "` already exists"; }

std::string start_address(const AppState& app, const WindowUrl& url) {
  if (const auto* external = std::get_if<ExternalUrl>(&url)) return external->url;
  std::string_view path = std::get<AppAsset>(url).path;
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  return app.local_scheme + "://" + app.local_host + "/" + std::string(path);
}

// WebKit's defaults, but for the two that would let a page reach past its own window.
GtkWidget* make_webview(AppState& app, WebKitUserContentManager* manager) {
  GtkWidget* view = GTK_WIDGET(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", app.web_context.get(), "user-content-manager", manager, nullptr));
  WebKitSettings* web_settings = webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view));
  webkit_settings_set_enable_developer_extras(web_settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(web_settings, FALSE);
  return view;
}

void add_init_scripts(WebKitUserContentManager* manager, const std::vector<std::string>& scripts) {
  for (const auto& source : scripts) {
    g_autoptr(WebKitUserScript) script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, script);
  }
}

void apply_geometry(WindowState& state, const WindowBuilder::Settings& settings);

void show_window(WindowState& state, const WindowBuilder::Settings& settings) {
  GtkWidget* window = GTK_WIDGET(state.window);
  gtk_widget_show(GTK_WIDGET(state.webview));
  if (settings.webview_focused) gtk_widget_grab_focus(GTK_WIDGET(state.webview));
  if (!settings.visible) return;
  if (settings.focused) {
    gtk_window_present_with_time(state.window, focus_timestamp(window));
  } else {
    gtk_window_set_focus_on_map(state.window, FALSE);
    gtk_widget_show(window);
  }
}

std::expected<Window, std::string> build_on_main(const WindowBuilder::Settings& settings) {
  AppState& app = *settings.app.state_ptr();
  if (app.loop_ended) return std::unexpected(std::string("event loop has ended"));
  if (find_window_state(app, settings.label)) return std::unexpected(label_taken(settings.label));

  auto state = std::make_shared<WindowState>();
  state->label = settings.label;
  state->app = app.shared_from_this();
  auto manager = adopt_gobject(webkit_user_content_manager_new());
  state->window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  state->webview = WEBKIT_WEB_VIEW(make_webview(app, manager.get()));
  gtk_container_add(GTK_CONTAINER(state->window), GTK_WIDGET(state->webview));
  state->open = true;
  {
    std::lock_guard lock(app.mutex);
    app.windows.insert_or_assign(settings.label, state);
  }
  connect_window_signals(state);
  // The page API first, so that the window's own scripts can already call it.
  channel_attach(app, *state, manager.get());
  add_init_scripts(manager.get(), settings.init_scripts);
  apply_geometry(*state, settings);
  webkit_web_view_load_uri(state->webview, start_address(app, settings.url).c_str());
  show_window(*state, settings);
  return Window(state);
}

void apply_geometry(WindowState& state, const WindowBuilder::Settings& settings) {
  GtkWindow* window = state.window;
  if (settings.title) gtk_window_set_title(window, settings.title->c_str());
  gtk_window_set_default_size(window, logical_pixels(settings.width), logical_pixels(settings.height));
  if (settings.min_size) {
    state.min_width = logical_pixels(settings.min_size->first);
    state.min_height = logical_pixels(settings.min_size->second);
    GdkGeometry geometry{};
    geometry.min_width = state.min_width;
    geometry.min_height = state.min_height;
    gtk_window_set_geometry_hints(window, nullptr, &geometry, GDK_HINT_MIN_SIZE);
  }
  // Before the first show: the window opens maximised and keeps the size above as its restored one.
  if (settings.maximized) gtk_window_maximize(window);
}

}  // namespace

WindowBuilder::WindowBuilder(AppHandle app, std::string label, WindowUrl url)
    : m_settings(std::make_shared<Settings>()) {
  m_settings->app = std::move(app);
  m_settings->label = std::move(label);
  m_settings->url = std::move(url);
}

WindowBuilder& WindowBuilder::title(std::string title) {
  m_settings->title = std::move(title);
  return *this;
}

WindowBuilder& WindowBuilder::inner_size(double logical_width, double logical_height) {
  m_settings->width = logical_width;
  m_settings->height = logical_height;
  return *this;
}

WindowBuilder& WindowBuilder::min_inner_size(double logical_width, double logical_height) {
  m_settings->min_size = std::pair(logical_width, logical_height);
  return *this;
}

WindowBuilder& WindowBuilder::maximized(bool on) {
  m_settings->maximized = on;
  return *this;
}

WindowBuilder& WindowBuilder::visible(bool on) {
  m_settings->visible = on;
  return *this;
}

WindowBuilder& WindowBuilder::focused(bool on) {
  m_settings->focused = on;
  return *this;
}

WindowBuilder& WindowBuilder::webview_focused(bool on) {
  m_settings->webview_focused = on;
  return *this;
}

WindowBuilder& WindowBuilder::init_script(std::string js) {
  m_settings->init_scripts.push_back(std::move(js));
  return *this;
}

std::expected<Window, std::string> WindowBuilder::build() {
  if (!m_settings->app.valid()) return std::unexpected(std::string("the app is not built"));
  auto settings = m_settings;
  auto built = settings->app.run_on_main([settings] { return build_on_main(*settings); });
  if (!built) return std::unexpected(built.error());
  return std::move(*built);
}

}  // namespace ws
