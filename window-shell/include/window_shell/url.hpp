// URL parsing on GLib's GUri, with the normalisation the rest of the code relies on: scheme and
// host lower-cased, the default port of http/https/ws/wss dropped, an empty path of a
// special scheme written "/". Special schemes are read as the web view reads them ("\" as "/",
// any run of slashes before the host, tabs and line breaks dropped), so that a host checked
// here is the host that loads; a host with a forbidden character fails, and so does an empty
// one but for file: URLs.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ws {

class Url {
 public:
  // An absolute URL, or nullopt. Surrounding ASCII white space is ignored.
  static std::optional<Url> parse(std::string_view text);

  const std::string& scheme() const { return m_scheme; }
  // Host text, absent when the URL has none (e.g. "mailto:x", "file:///p" has an empty host).
  const std::optional<std::string>& host() const { return m_host; }
  std::optional<int> port() const { return m_port; }  // absent when none or the default
  const std::string& userinfo() const { return m_userinfo; }
  const std::string& path() const { return m_path; }
  const std::optional<std::string>& query() const { return m_query; }
  const std::optional<std::string>& fragment() const { return m_fragment; }
  // scheme "://" host [":" port] for hierarchical URLs; "null" otherwise.
  std::string origin() const;
  // The normalised text.
  std::string serialize() const;

 private:
  std::string m_scheme, m_userinfo, m_path;
  std::optional<std::string> m_host, m_query, m_fragment;
  std::optional<int> m_port;
  bool m_hierarchical = true;
};

}  // namespace ws
