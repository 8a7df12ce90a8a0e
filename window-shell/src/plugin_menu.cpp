// The menu plugin: this shell runs no native menus, and says so to every menu command.
#include "plugins.hpp"

namespace ws {

namespace {

// Answers each command in the table with one fixed rejection text, reading neither the arguments
// nor the state, so a page gets a definite refusal instead of a "not found" error.
void unsupported(Invocation& call, AppState&) { call.reject("menus are not supported by this shell"); }

constexpr PluginCommand kCommands[] = {
    {"append", unsupported},
    {"create_default", unsupported},
    {"get", unsupported},
    {"insert", unsupported},
    {"is_checked", unsupported},
    {"is_enabled", unsupported},
    {"items", unsupported},
    {"new", unsupported},
    {"popup", unsupported},
    {"prepend", unsupported},
    {"remove", unsupported},
    {"remove_at", unsupported},
    {"set_accelerator", unsupported},
    {"set_as_app_menu", unsupported},
    {"set_as_help_menu_for_nsapp", unsupported},
    {"set_as_window_menu", unsupported},
    {"set_as_windows_menu_for_nsapp", unsupported},
    {"set_checked", unsupported},
    {"set_enabled", unsupported},
    {"set_icon", unsupported},
    {"set_text", unsupported},
    {"text", unsupported},
};

}  // namespace

// A const at namespace scope is local to its file by default; the extern declaration in
// plugins.hpp is what lets other files link to it.
const Plugin menu_plugin{"menu", kCommands};

}  // namespace ws
