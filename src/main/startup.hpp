// Steps of process entry that touch the process itself: environment defaults and the
// context-building thread.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "window_shell/context.hpp"

namespace quillnest {

// The arguments as texts, program name first; invalid UTF-8 replaced.
std::vector<std::string> program_args(int argc, char** argv);
// Sets the variable to "1", replacing any value; the error names the variable and the value.
std::expected<void, std::string> set_env_flag(std::string_view name);
// Sets each web-view default that is not already present (any value, empty included, stays).
std::expected<void, std::string> apply_webview_defaults();
// Builds the application context on its own thread with an 8 MiB stack and waits for it.
std::expected<ws::AppContext, std::string> build_context_on_own_thread();

}  // namespace quillnest
