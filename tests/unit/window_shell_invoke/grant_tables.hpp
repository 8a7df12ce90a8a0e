// Grant tables for the page-side tests, in the program's shape.
#pragma once

#include <string>
#include <vector>

#include "window_shell/access.hpp"
#include "window_shell/core_manifests.hpp"

namespace wsinvoke {

// The keys the core plugins' default sets allow, as the manifests name them.
inline std::vector<std::string> default_set_keys() {
  std::vector<std::string> keys;
  for (const auto& [name, manifest] : ws::core_manifests()) {
    if (!name.starts_with("core:") || !manifest.default_set) continue;
    for (const std::string& permission : manifest.default_set->permissions)
      for (const std::string& command : manifest.permissions.at(permission).allowed)
        keys.push_back("plugin:" + name.substr(5) + "|" + command);
  }
  return keys;
}

// Four grants per key (local, panel host, service host, any subdomain), each with the three
// window globs and no web-view globs.
inline ws::AccessData panel_access(const std::vector<std::string>& keys) {
  auto grant = [](ws::GrantOrigin origin) {
    ws::CommandGrant g{std::move(origin), {}, {}, std::nullopt};
    for (const char* glob : {"main", "lumvo-battle-*", "private-*"}) g.window_globs.push_back(*ws::Glob::parse(glob));
    return g;
  };
  ws::AccessData access;
  for (const std::string& key : keys) {
    auto& grants = access.grants[key];
    grants.push_back(grant(ws::LocalOrigin{}));
    for (const char* pattern : {"https://app.lumvo.ir", "https://api.lumvo.ir", "https://*.lumvo.ir"})
      grants.push_back(grant(*ws::UrlPattern::parse(pattern)));
  }
  return access;
}

}  // namespace wsinvoke
