// The window shell's standard permission data: one manifest per core plugin ("core:window", ...)
// and the "core" manifest whose default set gathers the plugins' default sets.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "window_shell/access.hpp"

namespace ws {

// "allow-" + the command name with every "_" turned into "-".
std::string allow_permission_name(std::string_view command);

// Adds the allow- and the deny- permission of one command; the lists keep the command's own name.
void add_command_permissions(PermissionManifest& manifest, std::string_view command);

// Builds the ten manifests anew: "core" and "core:app" ... "core:window", keyed by name.
std::map<std::string, PermissionManifest> core_manifests();

}  // namespace ws
