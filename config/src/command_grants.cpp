// Resolves the one capability, panel-access, into the grant table that the access check reads.
#include <array>

#include "build_settings.hpp"
#include "context_parts.hpp"
#include "window_shell/core_manifests.hpp"

namespace config {

namespace {

using Manifests = std::map<std::string, ws::PermissionManifest>;

// All three globs go into every grant, local or remote, so an entry added here widens every
// allowed command key at once.
constexpr std::array<std::string_view, 3> k_window_label_globs = {"main", "lumvo-battle-*", "private-*"};

// Panel host, service host, then every host under the platform domain.
std::array<std::string, 3> remote_origin_patterns() {
  using namespace build_settings;
  return {std::string("https://") + kPanelHost, std::string("https://") + kServiceHost,
          std::string("https://*.") + kPlatformDomain};
}

// The capability's permissions: the core default set and every app command's allow- permission.
std::vector<std::string> panel_access_permissions() {
  // "core:default" names its manifest, while a name without a colon is looked up in the app
  // manifest, which panel_access_keys() passes as the starting point.
  std::vector<std::string> permissions{"core:default"};
  for (std::string_view command : app_commands()) permissions.push_back(ws::allow_permission_name(command));
  return permissions;
}

// "core:window|..." keys name the plugin; the app manifest's commands keep their bare name.
std::string command_key(std::string_view manifest, std::string_view command) {
  if (manifest == k_app_manifest_name) return std::string(command);
  // For "core:window" and a command "close" the colon is at 4, so the plugin is "window" and the
  // key "plugin:window|close". Without a colon npos + 1 wraps to 0 and the whole name is kept, as
  // in "plugin:core|close".
  std::string_view plugin = manifest.substr(manifest.find(':') + 1);
  return "plugin:" + std::string(plugin) + "|" + std::string(command);
}

const ws::PermissionSet* find_set(const ws::PermissionManifest& manifest, const std::string& name) {
  // "default" is reserved for default_set: an entry of that name in sets is not consulted, even
  // when default_set is empty.
  if (name == "default") return manifest.default_set ? &*manifest.default_set : nullptr;
  auto set = manifest.sets.find(name);
  return set == manifest.sets.end() ? nullptr : &set->second;
}

// A reference without ":" names something in `current`; "core:default" is the set "default" of
// "core", "core:window:default" the set "default" of "core:window".
std::expected<void, std::string> resolve(const Manifests& manifests, std::string_view reference,
                                         std::string_view current, std::set<std::string>& keys) {
  // The last colon splits the reference because manifest names hold colons too; the first one
  // would cut "core:window:default" into "core" and "window:default".
  auto colon = reference.rfind(':');
  std::string manifest_name(colon == std::string_view::npos ? current : reference.substr(0, colon));
  std::string name(colon == std::string_view::npos ? reference : reference.substr(colon + 1));

  auto unknown = [&] { return std::unexpected("unknown permission " + manifest_name + ":" + name); };
  auto manifest = manifests.find(manifest_name);
  if (manifest == manifests.end()) return unknown();
  // Sets are tried before single permissions, so a set hides a permission of the same name in that
  // manifest.
  if (const ws::PermissionSet* set = find_set(manifest->second, name)) {
    // Members are resolved with the set's own manifest as the current one, so a bare member name
    // stays inside it, however deep the nesting. The first failure ends the walk.
    for (const std::string& member : set->permissions)
      if (auto done = resolve(manifests, member, manifest_name, keys); !done) return done;
    return {};
  }
  auto permission = manifest->second.permissions.find(name);
  if (permission == manifest->second.permissions.end()) return unknown();
  // A permission with an empty allowed list adds no key and still succeeds. Commands reached
  // through several sets collapse into one key, because keys is a set.
  for (const std::string& command : permission->second.allowed) keys.insert(command_key(manifest_name, command));
  return {};
}

std::expected<std::vector<ws::Glob>, std::string> parse_window_globs() {
  std::vector<ws::Glob> globs;
  for (std::string_view text : k_window_label_globs) {
    auto glob = ws::Glob::parse(text);
    if (!glob) return std::unexpected("bad window glob \"" + std::string(text) + "\": " + glob.error());
    globs.push_back(std::move(*glob));
  }
  return globs;
}

// The origin is taken by value, so callers can pass either a LocalOrigin or a freshly parsed
// UrlPattern and have it moved into the grant.
std::expected<ws::CommandGrant, std::string> make_grant(ws::GrantOrigin origin) {
  auto globs = parse_window_globs();
  if (!globs) return std::unexpected(globs.error());
  return ws::CommandGrant{std::move(origin), std::move(*globs), {}, std::nullopt};
}

// Every grant parses its own pattern and globs: nothing is shared between grants.
std::expected<std::vector<ws::CommandGrant>, std::string> key_grants() {
  std::vector<ws::CommandGrant> grants;
  // The local grant comes first, followed by the remote ones in the order of
  // remote_origin_patterns(): 1 + 3 = 4 grants.
  auto local = make_grant(ws::LocalOrigin{});
  if (!local) return std::unexpected(local.error());
  grants.push_back(std::move(*local));
  for (const std::string& text : remote_origin_patterns()) {
    auto pattern = ws::UrlPattern::parse(text);
    if (!pattern) return std::unexpected("bad origin pattern \"" + text + "\": " + pattern.error());
    auto remote = make_grant(std::move(*pattern));
    if (!remote) return std::unexpected(remote.error());
    grants.push_back(std::move(*remote));
  }
  return grants;
}

}  // namespace

std::expected<std::set<std::string>, std::string> panel_access_keys(const Manifests& manifests) {
  std::set<std::string> keys;
  // One set collects the keys of all permissions. When one of them fails, the keys gathered so far
  // are dropped and only the error is returned.
  for (const std::string& permission : panel_access_permissions())
    if (auto done = resolve(manifests, permission, k_app_manifest_name, keys); !done)
      return std::unexpected(done.error());
  return keys;
}

std::expected<ws::GrantMap, std::string> grant_map(const std::set<std::string>& keys) {
  ws::GrantMap grants;
  for (const std::string& key : keys) {
    // Called inside the loop so that each key owns its list: 10 keys mean 10 calls, 40 grants and
    // 30 parsed origin patterns. The keys come from a set and are distinct, so emplace() never
    // meets an existing entry.
    auto list = key_grants();
    if (!list) return std::unexpected(list.error());
    grants.emplace(key, std::move(*list));
  }
  return grants;
}

}  // namespace config
