// The app plugin: who the application is, from its context.
#include "plugins.hpp"

namespace ws {

namespace {

// The window shell's own version, answered by `shell_version`.
constexpr std::string_view kShellVersion = "1.0.0";

void name(Invocation& call, AppState& app) { call.resolve_string(app.context.product.name); }
void version(Invocation& call, AppState& app) { call.resolve_string(app.context.product.version.to_string()); }
void identifier(Invocation& call, AppState& app) { call.resolve_string(app.context.config.identifier); }
void shell_version(Invocation& call, AppState&) { call.resolve_string(kShellVersion); }
// Not installed from a package the shell can recognise.
void bundle_type(Invocation& call, AppState&) { call.resolve_null(); }
void supports_multiple_windows(Invocation& call, AppState&) { call.resolve_bool(true); }
// App-level events (resume, back button) never happen on this platform: nothing to register.
void accept_listener(Invocation& call, AppState&) { call.resolve_null(); }

constexpr PluginCommand kCommands[] = {
    {"bundle_type", bundle_type},
    {"identifier", identifier},
    {"name", name},
    {"register_listener", accept_listener},
    {"remove_listener", accept_listener},
    {"shell_version", shell_version},
    {"supports_multiple_windows", supports_multiple_windows},
    {"version", version},
};

}  // namespace

const Plugin app_plugin{"app", kCommands};

}  // namespace ws
