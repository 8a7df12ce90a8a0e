// The core command plugins: each a name and a table of commands, run on the main thread with
// the page command (already past the access check) and answering it before they return.
#pragma once

#include <span>
#include <string_view>

#include "channel.hpp"
#include "window_shell/invoke.hpp"

namespace ws {

struct PluginCommand {
  std::string_view name;
  void (*run)(Invocation& call, AppState& app);
};

struct Plugin {
  std::string_view name;
  std::span<const PluginCommand> commands;
};

// Runs "plugin:NAME|CMD": "plugin NAME not found" when there is no such plugin, and
// "Command KEY not found" when the plugin has no such command.
void run_plugin_command(Invocation& call, AppState& app, std::string_view key);

// Answers the value as JSON.
void resolve_value(Invocation& call, const nlohmann::json& value);
// The window named by the optional `label` argument, else the caller's; nullptr after the call
// has been answered with the reason.
std::shared_ptr<WindowState> target_window(Invocation& call, AppState& app);

extern const Plugin app_plugin;
extern const Plugin event_plugin;
extern const Plugin image_plugin;
extern const Plugin menu_plugin;
extern const Plugin path_plugin;
extern const Plugin resources_plugin;
extern const Plugin webview_plugin;
extern const Plugin window_plugin;

}  // namespace ws
