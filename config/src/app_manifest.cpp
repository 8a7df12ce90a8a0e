// The program's own page commands and their permissions.
#include <array>

#include "context_parts.hpp"
#include "window_shell/core_manifests.hpp"

namespace config {

namespace {

// Every page command the program accepts; the access rule covers each of them.
constexpr std::array<std::string_view, 20> k_app_commands = {
    "pirn_devtools", "pirn_private_window", "pirn_set_options", "lumvo_app_ready", "lumvo_gate_open",
    "lumvo_gate_show", "lumvo_open_app_window", "lumvo_open_window", "lumvo_signin_forget",
    "lumvo_signin_forget_here", "lumvo_signin_mint", "lumvo_signin_share", "lumvo_signin_state",
    "lumvo_update_begin", "lumvo_update_chunk", "lumvo_update_install", "lumvo_window_ctl", "tts_available",
    "tts_speak", "tts_stop"};

}  // namespace

std::span<const std::string_view> app_commands() { return k_app_commands; }

ws::PermissionManifest app_manifest() {
  ws::PermissionManifest manifest;
  for (std::string_view command : k_app_commands) ws::add_command_permissions(manifest, command);
  return manifest;
}

}  // namespace config
