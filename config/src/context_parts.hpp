// What generate_app_context puts together; each part is built from compiled-in data.
#pragma once

#include <expected>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "window_shell/context.hpp"

namespace config {

// Name of the manifest that holds the program's own commands.
inline constexpr std::string_view k_app_manifest_name = "__app-acl__";

ws::AppConfig app_config();
// Fails when the configured version text is no semantic version.
std::expected<ws::ProductInfo, std::string> product_info(const ws::AppConfig& config);

// 32 x 32 straight RGBA, drawn with anti-aliased edges.
ws::Icon default_icon();

// The page commands that the program itself answers (or lets the shell answer as not found).
std::span<const std::string_view> app_commands();
// An allow- and a deny- permission for every app command; no default set.
ws::PermissionManifest app_manifest();

// Every command key that the panel-access capability allows, resolved through the manifests.
std::expected<std::set<std::string>, std::string> panel_access_keys(
    const std::map<std::string, ws::PermissionManifest>& manifests);
// Four freshly parsed grants per key: local, panel host, service host, any platform subdomain.
std::expected<ws::GrantMap, std::string> grant_map(const std::set<std::string>& keys);

}  // namespace config
