// The resolved grant table and the access outcomes it gives through the shell's access check.
#include <gtest/gtest.h>

#include <set>

#include "build_settings.hpp"
#include "context_fixture.hpp"
#include "context_parts.hpp"
#include "window_shell/url.hpp"

namespace {

const ws::AccessData& access() { return built_context().access; }

std::set<std::string> plugin_keys(const std::string& plugin, std::initializer_list<const char*> commands) {
  std::set<std::string> keys;
  for (const char* command : commands) keys.insert("plugin:" + plugin + "|" + command);
  return keys;
}

// The keys that the capability should resolve to, written out independently of the manifests.
std::set<std::string> expected_keys() {
  std::set<std::string> keys{
      "pirn_devtools", "pirn_private_window", "pirn_set_options", "lumvo_app_ready", "lumvo_gate_open",
      "lumvo_gate_show", "lumvo_open_app_window", "lumvo_open_window", "lumvo_signin_forget",
      "lumvo_signin_forget_here", "lumvo_signin_mint", "lumvo_signin_share", "lumvo_signin_state",
      "lumvo_update_begin", "lumvo_update_chunk", "lumvo_update_install", "lumvo_window_ctl", "tts_available",
      "tts_speak", "tts_stop"};
  auto add = [&](const std::set<std::string>& more) { keys.insert(more.begin(), more.end()); };
  add(plugin_keys("app", {"bundle_type", "identifier", "name", "register_listener", "remove_listener",
                          "supports_multiple_windows", "shell_version", "version"}));
  add(plugin_keys("event", {"emit", "emit_to", "listen", "unlisten"}));
  add(plugin_keys("image", {"from_bytes", "from_path", "new", "rgba", "size"}));
  add(plugin_keys("menu", {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new",
                           "popup", "prepend", "remove", "remove_at", "set_accelerator", "set_as_app_menu",
                           "set_as_help_menu_for_nsapp", "set_as_window_menu", "set_as_windows_menu_for_nsapp",
                           "set_checked", "set_enabled", "set_icon", "set_text", "text"}));
  add(plugin_keys("path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
                           "resolve_directory"}));
  add(plugin_keys("resources", {"close"}));
  add(plugin_keys("tray", {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template",
                           "set_icon_with_as_template", "set_menu", "set_show_menu_on_left_click",
                           "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"}));
  add(plugin_keys("webview",
                  {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}));
  add(plugin_keys("window", {"activity_name", "available_monitors", "current_monitor", "cursor_position",
                             "get_all_windows", "inner_position", "inner_size", "internal_toggle_maximize",
                             "is_always_on_top", "is_closable", "is_decorated", "is_enabled", "is_focused",
                             "is_fullscreen", "is_maximizable", "is_maximized", "is_minimizable", "is_minimized",
                             "is_resizable", "is_visible", "monitor_from_point", "outer_position", "outer_size",
                             "primary_monitor", "scale_factor", "scene_identifier", "theme", "title"}));
  return keys;
}

std::string https(std::string_view host) { return "https://" + std::string(host); }

TEST(GrantMap, Holds112KeysResolvedFromTheDefaultSetsAndAppCommands) {
  std::set<std::string> keys;
  for (const auto& [key, grants] : access().grants) keys.insert(key);
  EXPECT_EQ(access().grants.size(), 112u);
  EXPECT_EQ(keys, expected_keys());
  EXPECT_TRUE(access().denied.empty());
}

TEST(GrantMap, EveryKeyHasLocalThenPanelServiceAndSubdomainGrants) {
  using namespace build_settings;
  const std::vector<std::string> patterns{https(kPanelHost), https(kServiceHost),
                                          "https://*." + std::string(kPlatformDomain)};
  for (const auto& [key, grants] : access().grants) {
    SCOPED_TRACE(key);
    ASSERT_EQ(grants.size(), 4u);
    EXPECT_TRUE(std::holds_alternative<ws::LocalOrigin>(grants[0].origin));
    for (std::size_t i = 1; i < 4; ++i) {
      const auto* pattern = std::get_if<ws::UrlPattern>(&grants[i].origin);
      ASSERT_NE(pattern, nullptr) << "grant " << i;
      EXPECT_EQ(pattern->text(), patterns[i - 1]);
      EXPECT_EQ(pattern->scheme(), "https");
      EXPECT_TRUE(pattern->port().empty());
    }
    for (const ws::CommandGrant& grant : grants) {
      ASSERT_EQ(grant.window_globs.size(), 3u);
      EXPECT_EQ(grant.window_globs[0].text(), "main");
      EXPECT_EQ(grant.window_globs[1].text(), "lumvo-battle-*");
      EXPECT_EQ(grant.window_globs[2].text(), "private-*");
      EXPECT_TRUE(grant.webview_globs.empty());
      EXPECT_FALSE(grant.scope.has_value());
    }
  }
}

TEST(GrantMap, ThePanelPageMatchesTheAppAndSubdomainGrants) {
  auto url = ws::Url::parse(std::string(build_settings::kPanelAddress));
  ASSERT_TRUE(url.has_value());
  const auto& grants = access().grants.at("plugin:window|title");
  std::vector<bool> matched;
  for (std::size_t i = 1; i < 4; ++i) matched.push_back(std::get<ws::UrlPattern>(grants[i].origin).matches(*url));
  EXPECT_EQ(matched, (std::vector<bool>{true, false, true}));
}

TEST(GrantMap, AMissingManifestOrPermissionStopsTheResolution) {
  auto without = [](const std::string& manifest, const std::string& permission) {
    auto manifests = access().manifests;
    if (permission.empty()) manifests.erase(manifest);
    else manifests.at(manifest).permissions.erase(permission);
    return config::panel_access_keys(manifests);
  };
  auto no_tray = without("core:tray", "");
  ASSERT_FALSE(no_tray.has_value());
  EXPECT_EQ(no_tray.error(), "unknown permission core:tray:default");
  auto no_title = without("core:window", "allow-title");
  ASSERT_FALSE(no_title.has_value());
  EXPECT_EQ(no_title.error(), "unknown permission core:window:allow-title");
  auto no_tts = without("__app-acl__", "allow-tts-stop");
  ASSERT_FALSE(no_tts.has_value());
  EXPECT_EQ(no_tts.error(), "unknown permission __app-acl__:allow-tts-stop");
}

bool allowed(std::string_view key, std::string_view label, const std::string& page) {
  auto url = ws::Url::parse(page);
  if (!url) ADD_FAILURE() << "test URL does not parse: " << page;
  ws::CallerOrigin origin{false, url ? &*url : nullptr};
  return ws::check_command_access(access(), key, label, label, origin) != nullptr;
}

struct Caller {
  std::string name;  // of the test case
  std::string label;
  std::string page;
  bool may_call;
};

void PrintTo(const Caller& caller, std::ostream* out) {
  *out << '"' << caller.label << "\" on " << caller.page;
}

class EveryKey : public ::testing::TestWithParam<Caller> {};

// The outcome does not depend on the key: each caller may call all 112 keys or none.
TEST_P(EveryKey, AllOrNothing) {
  const Caller& caller = GetParam();
  for (const std::string& key : expected_keys())
    EXPECT_EQ(allowed(key, caller.label, caller.page), caller.may_call) << key;
}

std::vector<Caller> callers() {
  using namespace build_settings;
  const std::string panel = kPanelAddress;
  const std::string domain = kPlatformDomain;
  return {
      {"main_on_panel", "main", panel, true},
      {"main_at_port_443", "main", https(kPanelHost) + ":443/app/quillnest", true},
      {"main_on_service_host", "main", https(kServiceHost) + "/x", true},
      {"main_on_deep_subdomain", "main", "https://deep.sub." + domain + "/page", true},
      {"bare_battle_prefix", "lumvo-battle-", panel, true},
      {"battle_window", "lumvo-battle-42", panel, true},
      {"bare_private_prefix_on_subdomain", "private-", "https://x." + domain + "/", true},
      {"private_window", "private-tab", panel, true},
      {"further_window_default_label", "lumvo-game", panel, false},
      {"capital_main", "Main", panel, false},
      {"main_with_digit", "main2", panel, false},
      {"main_with_prefix", "xmain", panel, false},
      {"private_without_dash", "private", panel, false},
      {"battle_without_dash", "lumvo-battle", panel, false},
      {"empty_label", "", panel, false},
      {"plain_http", "main", "http://" + std::string(kPanelHost) + "/app/quillnest", false},
      {"port_8443", "main", https(kPanelHost) + ":8443/app/quillnest", false},
      {"bare_domain", "main", "https://" + domain + "/", false},
      {"lookalike_domain", "main", "https://evil" + domain + "/", false},
      {"foreign_host", "main", "https://other.example/", false},
      {"panel_host_as_prefix", "main", "https://" + std::string(kPanelHost) + ".other.example/", false},
  };
}

INSTANTIATE_TEST_SUITE_P(Callers, EveryKey, ::testing::ValuesIn(callers()),
                         [](const auto& info) { return info.param.name; });

TEST(AccessRule, OnlyKeysPassEvenForTheMainWindowOnThePanel) {
  const std::string panel = build_settings::kPanelAddress;
  struct Case {
    const char* key;
    bool may_call;
  };
  for (Case c : {Case{"pirn_devtools", true}, Case{"pirn_set_options", true}, Case{"plugin:tray|new", true},
                 Case{"plugin:app|shell_version", true}, Case{"plugin:window|set_size", false},
                 Case{"plugin:window|set_decorations", false}, Case{"plugin:webview|create_webview_window", false},
                 Case{"plugin:app|app_show", false}, Case{"lumvo_unknown", false}, Case{"plugin:window|", false},
                 Case{"allow-lumvo-open-window", false}, Case{"", false}})
    EXPECT_EQ(allowed(c.key, "main", panel), c.may_call) << c.key;
}

TEST(AccessRule, TheLocalOriginGrantsOnlyToTheSameWindowLabels) {
  ws::CallerOrigin local{true, nullptr};
  EXPECT_NE(ws::check_command_access(access(), "lumvo_app_ready", "main", "main", local), nullptr);
  EXPECT_NE(ws::check_command_access(access(), "plugin:window|title", "private-1", "private-1", local), nullptr);
  EXPECT_EQ(ws::check_command_access(access(), "lumvo_app_ready", "lumvo-game", "lumvo-game", local), nullptr);
}

TEST(AccessRule, AWebViewLabelCannotStandInForTheWindowLabel) {
  // The grants carry no web-view globs, so only the window's own label counts.
  auto url = ws::Url::parse(std::string(build_settings::kPanelAddress));
  ASSERT_TRUE(url.has_value());
  ws::CallerOrigin origin{false, &*url};
  EXPECT_EQ(ws::check_command_access(access(), "plugin:window|title", "lumvo-game", "main", origin), nullptr);
}

}  // namespace
