// Finding and running the core plugins' commands.
#include "plugins.hpp"

#include <array>

namespace ws {

namespace {

// Routes a command key to its plugin and then to the matching entry in that plugin's table, whose
// function answers the call. Both lookups are linear scans over constant tables, so a new plugin
// must be listed here to be reachable. The helpers at the end are shared by the plugins for
// sending JSON and picking a window.
constexpr std::array<const Plugin*, 8> kPlugins = {&app_plugin,  &event_plugin,     &image_plugin,   &menu_plugin,
                                                   &path_plugin, &resources_plugin, &webview_plugin, &window_plugin};

// The plugin of that name, or nullptr when the shell runs none (the tray, for one).
const Plugin* find_core_plugin(std::string_view name) {
  for (const Plugin* plugin : kPlugins)
    if (plugin->name == name) return plugin;
  return nullptr;
}

}  // namespace

void run_plugin_command(Invocation& call, AppState& app, std::string_view key) {
  // "plugin:window|title" leaves "window|title" here, then the name "window" and the command
  // "title".
  std::string_view rest = key.substr(key.find(':') + 1);
  const auto bar = rest.find('|');
  const std::string_view name = rest.substr(0, bar);
  // Without a bar the command is empty, which matches no named entry and ends in the "not found"
  // answer below.
  const std::string_view command = bar == std::string_view::npos ? std::string_view() : rest.substr(bar + 1);
  const Plugin* plugin = find_core_plugin(name);
  if (!plugin) return call.reject("plugin " + std::string(name) + " not found");
  for (const PluginCommand& entry : plugin->commands) {
    if (entry.name == command) return entry.run(call, app);
  }
  call.reject("Command " + std::string(key) + " not found");
}

void resolve_value(Invocation& call, const nlohmann::json& value) {
  // Compact output. The replace handler turns invalid UTF-8 into U+FFFD, where the default handler
  // would throw.
  call.resolve_json(value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

std::shared_ptr<WindowState> target_window(Invocation& call, AppState& app) {
  auto label = call.arg_opt_string("label");
  if (!label) {
    call.reject(label.error());
    return nullptr;
  }
  std::shared_ptr<WindowState> window;
  if (*label) {
    // A label that is given but unknown does not fall back to the caller's window.
    window = find_window_state(app, **label);
  } else if (call.window() && call.window()->state()) {
    // Shared ownership keeps the state alive while the command works on it.
    window = call.window()->state()->shared_from_this();
  }
  if (!window || !window->open || !window->window) {
    call.reject("window not found");
    return nullptr;
  }
  return window;
}

}  // namespace ws
