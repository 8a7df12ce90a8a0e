// The permission manifests: names, counts, the permission-name rule and the default sets.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "context_fixture.hpp"

namespace {

const std::map<std::string, ws::PermissionManifest>& manifests() { return built_context().access.manifests; }

std::string dashed(std::string name) {
  std::replace(name.begin(), name.end(), '_', '-');
  return name;
}

std::vector<std::string> keys_of(const ws::PermissionManifest& manifest) {
  std::vector<std::string> keys;
  for (const auto& [key, entry] : manifest.permissions) keys.push_back(key);
  return keys;
}

std::ptrdiff_t position(const std::vector<std::string>& keys, std::string_view key) {
  return std::find(keys.begin(), keys.end(), key) - keys.begin();
}

TEST(Manifests, ElevenInNameOrderWith366Permissions) {
  std::vector<std::string> names;
  std::size_t permissions = 0;
  for (const auto& [name, manifest] : manifests()) {
    names.push_back(name);
    permissions += manifest.permissions.size();
  }
  EXPECT_EQ(names, (std::vector<std::string>{"__app-acl__", "core", "core:app", "core:event", "core:image",
                                             "core:menu", "core:path", "core:resources", "core:tray",
                                             "core:webview", "core:window"}));
  EXPECT_EQ(permissions, 366u);
  EXPECT_TRUE(built_context().access.has_app_manifest);
}

struct Counts {
  std::string name;
  std::size_t commands, permissions, default_entries;
};

void PrintTo(const Counts& counts, std::ostream* out) { *out << counts.name; }

class ManifestCounts : public ::testing::TestWithParam<Counts> {};

TEST_P(ManifestCounts, MatchTheTable) {
  const Counts& expected = GetParam();
  auto found = manifests().find(expected.name);
  ASSERT_NE(found, manifests().end());
  const ws::PermissionManifest& manifest = found->second;
  std::set<std::string> commands;
  for (const auto& [key, entry] : manifest.permissions) {
    commands.insert(entry.allowed.begin(), entry.allowed.end());
    commands.insert(entry.denied.begin(), entry.denied.end());
  }
  EXPECT_EQ(commands.size(), expected.commands);
  EXPECT_EQ(manifest.permissions.size(), expected.permissions);
  ASSERT_TRUE(manifest.default_set.has_value());
  EXPECT_EQ(manifest.default_set->identifier, "default");
  EXPECT_TRUE(manifest.default_set->description.empty());
  EXPECT_EQ(manifest.default_set->permissions.size(), expected.default_entries);
  EXPECT_TRUE(manifest.sets.empty());
}

INSTANTIATE_TEST_SUITE_P(CorePlugins, ManifestCounts,
                         ::testing::Values(Counts{"core:app", 15, 30, 8}, Counts{"core:event", 4, 8, 4},
                                           Counts{"core:image", 5, 10, 5}, Counts{"core:menu", 22, 44, 22},
                                           Counts{"core:path", 8, 16, 8}, Counts{"core:resources", 1, 2, 1},
                                           Counts{"core:tray", 12, 24, 12}, Counts{"core:webview", 18, 36, 4},
                                           Counts{"core:window", 78, 156, 28}),
                         [](const auto& info) { return info.param.name.substr(5); });

TEST(Manifests, EveryPermissionFollowsTheNameRuleAndHandlesOneCommand) {
  for (const auto& [name, manifest] : manifests()) {
    for (const auto& [key, entry] : manifest.permissions) {
      SCOPED_TRACE(name + " " + key);
      EXPECT_EQ(entry.identifier, key);
      ASSERT_EQ(entry.allowed.size() + entry.denied.size(), 1u);
      const bool allow = !entry.allowed.empty();
      const std::string& command = allow ? entry.allowed.front() : entry.denied.front();
      EXPECT_EQ(key, (allow ? "allow-" : "deny-") + dashed(command));
      // Every command has both halves.
      const std::string twin = (allow ? "deny-" : "allow-") + dashed(command);
      EXPECT_TRUE(manifest.permissions.contains(twin)) << "missing " << twin;
    }
  }
}

TEST(Manifests, PluginDefaultSetsNameOnlyTheirOwnAllowPermissions) {
  for (const auto& [name, manifest] : manifests()) {
    if (!name.starts_with("core:") || !manifest.default_set) continue;
    for (const std::string& member : manifest.default_set->permissions) {
      EXPECT_TRUE(member.starts_with("allow-")) << name << " " << member;
      EXPECT_TRUE(manifest.permissions.contains(member)) << name << " " << member;
    }
  }
}

TEST(Manifests, CoreManifestGathersTheNineDefaultSetsInOrder) {
  const ws::PermissionManifest& core = manifests().at("core");
  EXPECT_TRUE(core.permissions.empty());
  EXPECT_TRUE(core.sets.empty());
  ASSERT_TRUE(core.default_set.has_value());
  EXPECT_EQ(core.default_set->identifier, "default");
  EXPECT_TRUE(core.default_set->description.empty());
  EXPECT_EQ(core.default_set->permissions,
            (std::vector<std::string>{"core:path:default", "core:event:default", "core:window:default",
                                      "core:webview:default", "core:app:default", "core:image:default",
                                      "core:resources:default", "core:menu:default", "core:tray:default"}));
}

TEST(AppManifest, TwoPermissionsPerAppCommandAndNoSets) {
  const ws::PermissionManifest& app = manifests().at("__app-acl__");
  EXPECT_EQ(app.permissions.size(), 40u);
  EXPECT_FALSE(app.default_set.has_value());
  EXPECT_TRUE(app.sets.empty());

  const ws::PermissionEntry& allow = app.permissions.at("allow-lumvo-signin-forget-here");
  EXPECT_EQ(allow.allowed, std::vector<std::string>{"lumvo_signin_forget_here"});
  EXPECT_TRUE(allow.denied.empty());
  const ws::PermissionEntry& deny = app.permissions.at("deny-lumvo-signin-forget-here");
  EXPECT_TRUE(deny.allowed.empty());
  EXPECT_EQ(deny.denied, std::vector<std::string>{"lumvo_signin_forget_here"});

  // Commands without a body in the dispatcher are listed all the same.
  for (const char* command : {"pirn_devtools", "pirn_private_window", "pirn_set_options"}) {
    EXPECT_TRUE(app.permissions.contains("allow-" + dashed(command))) << command;
    EXPECT_TRUE(app.permissions.contains("deny-" + dashed(command))) << command;
  }
}

TEST(AppManifest, ByteOrderPutsPrefixesFirstAndAllowBeforeDeny) {
  std::vector<std::string> keys = keys_of(manifests().at("__app-acl__"));
  ASSERT_EQ(keys.size(), 40u);
  EXPECT_LT(position(keys, "allow-lumvo-signin-forget"), position(keys, "allow-lumvo-signin-forget-here"));
  EXPECT_LT(position(keys, "allow-lumvo-open-app-window"), position(keys, "allow-lumvo-open-window"));
  auto first_deny = std::find_if(keys.begin(), keys.end(), [](const auto& k) { return k.starts_with("deny-"); });
  EXPECT_EQ(first_deny - keys.begin(), 20);
  EXPECT_TRUE(std::all_of(first_deny, keys.end(), [](const auto& k) { return k.starts_with("deny-"); }));
  EXPECT_EQ(keys.front(), "allow-lumvo-app-ready");
  EXPECT_EQ(keys.back(), "deny-tts-stop");
}

TEST(Manifests, LookupsByNameFindTheAppAndTheTrayManifest) {
  auto app = manifests().find("__app-acl__");
  ASSERT_NE(app, manifests().end());
  EXPECT_TRUE(app->second.permissions.contains("allow-lumvo-open-window"));
  auto tray = manifests().find("core:tray");
  ASSERT_NE(tray, manifests().end());
  EXPECT_TRUE(tray->second.permissions.contains("allow-set-icon-with-as-template"));
  EXPECT_EQ(manifests().find("core:shell"), manifests().end());
}

TEST(Manifests, WindowControlsOutsideTheDefaultSetHavePermissionsButNoDefault) {
  const ws::PermissionManifest& window = manifests().at("core:window");
  const auto& defaults = window.default_set->permissions;
  for (const char* permission :
       {"allow-set-size", "allow-set-decorations", "allow-close", "allow-set-fullscreen"}) {
    EXPECT_TRUE(window.permissions.contains(permission)) << permission;
    EXPECT_EQ(std::find(defaults.begin(), defaults.end(), permission), defaults.end()) << permission;
  }
}

}  // namespace
