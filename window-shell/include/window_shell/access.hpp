// The access check that stands before every page command: which window labels, on which
// page origins, may call which command key.
#pragma once

#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace ws {

class Url;

// A whole-text, case-sensitive glob: "*" matches any run (the empty run too), every other
// character only itself.
class Glob {
 public:
  static std::expected<Glob, std::string> parse(std::string_view text);
  bool matches(std::string_view text) const;
  const std::string& text() const { return m_text; }

 private:
  std::string m_text;
  std::vector<std::string> m_pieces;  // literal runs between the stars
  bool m_leading_star = false;
  bool m_trailing_star = false;
};

// A URL pattern written as "scheme://host" (constructor-string form). Components left out
// match anything, except the port: a pattern without a port matches only URLs that name no
// port (a default port counts as none). A host "*.example.org" matches hosts ending in
// ".example.org" at any depth, not the bare domain.
class UrlPattern {
 public:
  static std::expected<UrlPattern, std::string> parse(std::string_view text);
  bool matches(const Url& url) const;
  const std::string& text() const { return m_text; }
  const std::string& scheme() const { return m_scheme; }
  const std::string& host() const { return m_host; }
  const std::string& port() const { return m_port; }

 private:
  std::string m_text, m_scheme, m_host, m_port;
  bool m_host_wildcard = false;  // m_host holds the suffix after "*."
};

struct LocalOrigin {};
using GrantOrigin = std::variant<LocalOrigin, UrlPattern>;

struct CommandGrant {
  GrantOrigin origin;
  std::vector<Glob> window_globs;
  std::vector<Glob> webview_globs;
  std::optional<std::string> scope;
};

// Command key ("lumvo_open_window", "plugin:window|title") -> its grants, in stored order.
using GrantMap = std::map<std::string, std::vector<CommandGrant>, std::less<>>;

struct PermissionEntry {
  std::string identifier;
  std::vector<std::string> allowed;
  std::vector<std::string> denied;
};

struct PermissionSet {
  std::string identifier;
  std::string description;
  std::vector<std::string> permissions;
};

struct PermissionManifest {
  std::map<std::string, PermissionEntry> permissions;  // ordered by identifier, byte-wise
  std::optional<PermissionSet> default_set;
  std::map<std::string, PermissionSet> sets;
};

struct AccessData {
  std::map<std::string, PermissionManifest> manifests;  // ordered by name
  bool has_app_manifest = false;
  GrantMap grants;
  GrantMap denied;  // empty in practice: a match refuses the call
};

// The caller as the shell sees it, never as the page claims it.
struct CallerOrigin {
  bool local = false;           // the page is on the app's own scheme
  const Url* url = nullptr;     // the top-level page URL when remote
};

// The key's grants when at least one of them allows this call, or nullptr when it is refused.
// A denied entry whose origin matches the caller refuses the call before any grant is read.
const std::vector<CommandGrant>* check_command_access(const AccessData& access, std::string_view key,
                                                      std::string_view window_label,
                                                      std::string_view webview_label,
                                                      const CallerOrigin& origin);

// "Command " + key + " not allowed by ACL"
std::string not_allowed_text(std::string_view key);

}  // namespace ws
