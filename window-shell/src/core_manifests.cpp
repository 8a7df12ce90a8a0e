// The permission data of the core plugins: an allow- and a deny- permission per command, and a
// default set that allows the harmless queries of each plugin.
#include "window_shell/core_manifests.hpp"

#include <algorithm>
#include <array>
#include <span>

namespace ws {

namespace {

using Names = std::span<const std::string_view>;

// The commands a plugin's default set allows, then the ones only an explicit grant could allow.
// clang-format off
constexpr std::array<std::string_view, 8> k_app_default = {
    "bundle_type", "identifier", "name", "register_listener", "remove_listener", "shell_version",
    "supports_multiple_windows", "version"};
// The array sizes are written out by hand. One name too many fails to compile, but a size left too
// large fills the tail with empty names, for which plugin_manifest would register permissions.
constexpr std::array<std::string_view, 7> k_app_other = {
    "app_hide", "app_show", "default_window_icon", "fetch_data_store_identifiers", "remove_data_store",
    "set_app_theme", "set_dock_visibility"};

constexpr std::array<std::string_view, 4> k_event_default = {"emit", "emit_to", "listen", "unlisten"};

constexpr std::array<std::string_view, 5> k_image_default = {
    "from_bytes", "from_path", "new", "rgba", "size"};

// Commands that change a menu, such as set_text and remove, are in the default list as well;
// k_plugins gives this plugin no second list.
constexpr std::array<std::string_view, 22> k_menu_default = {
    "append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup",
    "prepend", "remove", "remove_at", "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp",
    "set_as_window_menu", "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon",
    "set_text", "text"};

constexpr std::array<std::string_view, 8> k_path_default = {
    "basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"};

constexpr std::array<std::string_view, 1> k_resources_default = {"close"};

constexpr std::array<std::string_view, 12> k_tray_default = {
    "get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template",
    "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip",
    "set_visible"};

constexpr std::array<std::string_view, 4> k_webview_default = {
    "get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"};
// These get allow- and deny- permissions like the others but stay out of the default set, so that
// set alone does not allow create_webview.
constexpr std::array<std::string_view, 14> k_webview_other = {
    "clear_all_browsing_data", "create_webview", "create_webview_window", "print",
    "set_webview_background_color", "set_webview_focus", "set_webview_position", "set_webview_size",
    "set_webview_zoom", "webview_close", "webview_hide", "webview_navigate", "webview_reload",
    "webview_show"};

constexpr std::array<std::string_view, 28> k_window_default = {
    "activity_name", "available_monitors", "current_monitor", "cursor_position", "get_all_windows",
    "inner_position", "inner_size", "internal_toggle_maximize", "is_always_on_top", "is_closable",
    "is_decorated", "is_enabled", "is_focused", "is_fullscreen", "is_maximizable", "is_maximized",
    "is_minimizable", "is_minimized", "is_resizable", "is_visible", "monitor_from_point", "outer_position",
    "outer_size", "primary_monitor", "scale_factor", "scene_identifier", "theme", "title"};
// Keep this list apart from k_window_default: a name in both would still be allowed by default,
// because the default set is built from the first list alone.
constexpr std::array<std::string_view, 50> k_window_other = {
    "center", "close", "create", "destroy", "hide", "maximize", "minimize", "request_user_attention",
    "set_always_on_bottom", "set_always_on_top", "set_background_color", "set_badge_count", "set_badge_label",
    "set_closable", "set_content_protected", "set_cursor_grab", "set_cursor_icon", "set_cursor_position",
    "set_cursor_visible", "set_decorations", "set_effects", "set_enabled", "set_focus", "set_focusable",
    "set_fullscreen", "set_icon", "set_ignore_cursor_events", "set_max_size", "set_maximizable",
    "set_min_size", "set_minimizable", "set_opacity", "set_overlay_icon", "set_position", "set_progress_bar",
    "set_resizable", "set_shadow", "set_size", "set_size_constraints", "set_skip_taskbar", "set_theme",
    "set_title", "set_title_bar_style", "set_visible_on_all_workspaces", "show", "start_dragging",
    "start_resize_dragging", "toggle_maximize", "unmaximize", "unminimize"};
// clang-format on

struct CorePlugin {
  // Without the "core:" prefix, which core_manifest and core_manifests each put in front.
  std::string_view name;
  // The spans own nothing; they refer to the arrays above, whose static storage keeps them valid.
  Names default_commands;
  // Empty where the default set covers the plugin's whole command list, as for path and tray.
  Names other_commands;
};

// In the order in which the "core" default set names the plugins' default sets.
const std::array<CorePlugin, 9> k_plugins = {{
    {"path", k_path_default, {}},
    {"event", k_event_default, {}},
    {"window", k_window_default, k_window_other},
    {"webview", k_webview_default, k_webview_other},
    {"app", k_app_default, k_app_other},
    {"image", k_image_default, {}},
    {"resources", k_resources_default, {}},
    {"menu", k_menu_default, {}},
    {"tray", k_tray_default, {}},
}};

// Joins prefix and command and turns underscores into hyphens, so "allow-" and "set_icon" give
// "allow-set-icon". Two commands that differ only in '_' against '-' would end up with the same
// name.
std::string permission_name(std::string_view prefix, std::string_view command) {
  std::string name(prefix);
  name += command;
  // The replacement starts after the prefix, which therefore stays exactly as passed in.
  std::replace(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(), '_', '-');
  return name;
}

std::string deny_permission_name(std::string_view command) { return permission_name("deny-", command); }

// Registers both permissions for the commands of both lists, but collects only the allow- names of
// the first list in the default set. A command added to a plugin thus has to go into the list that
// matches whether it may run without an explicit grant.
PermissionManifest plugin_manifest(const CorePlugin& plugin) {
  PermissionManifest manifest;
  PermissionSet defaults{"default", "", {}};
  for (std::string_view command : plugin.default_commands) {
    add_command_permissions(manifest, command);
    defaults.permissions.push_back(allow_permission_name(command));
  }
  for (std::string_view command : plugin.other_commands) add_command_permissions(manifest, command);
  manifest.default_set = std::move(defaults);
  return manifest;
}

// Holds no permissions of its own: its default set only refers to other sets by name, such as
// "core:path:default". Those names resolve only as long as core_manifests files each plugin under
// the same "core:" plus name key.
PermissionManifest core_manifest() {
  PermissionManifest manifest;
  PermissionSet defaults{"default", "", {}};
  for (const CorePlugin& plugin : k_plugins)
    defaults.permissions.push_back("core:" + std::string(plugin.name) + ":default");
  manifest.default_set = std::move(defaults);
  return manifest;
}

}  // namespace

std::string allow_permission_name(std::string_view command) { return permission_name("allow-", command); }

// Adds a pair of entries to the manifest. The entry names are hyphenated, while the command inside
// them keeps its underscores: "allow-set-icon" carries "set_icon".
void add_command_permissions(PermissionManifest& manifest, std::string_view command) {
  std::string allow = allow_permission_name(command);
  std::string deny = deny_permission_name(command);
  // The first list of an entry holds allowed commands, the second denied ones. emplace leaves an
  // existing entry alone, so registering a command twice has no further effect.
  manifest.permissions.emplace(allow, PermissionEntry{allow, {std::string(command)}, {}});
  manifest.permissions.emplace(deny, PermissionEntry{deny, {}, {std::string(command)}});
}

// Builds a fresh map on each call: "core" itself plus one entry per plugin, ten in all.
std::map<std::string, PermissionManifest> core_manifests() {
  std::map<std::string, PermissionManifest> manifests;
  manifests.emplace("core", core_manifest());
  for (const CorePlugin& plugin : k_plugins)
    manifests.emplace("core:" + std::string(plugin.name), plugin_manifest(plugin));
  return manifests;
}

}  // namespace ws
