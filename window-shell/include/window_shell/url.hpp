// Absolute URLs read as the web engine reads them (the URL standard's parser, not RFC 3986), so
// that every rule deciding by scheme, host, port or origin sees the address that actually loads:
// "\" as "/", runs of slashes before the host, tabs and line breaks dropped, a "%" not followed by
// two hex digits kept as it is, percent-decoded and IDNA-mapped hosts (libidn2), the IPv4 number
// forms, default ports dropped, "." and ".." segments resolved.
//
// Where we and the engine part, it is only ever a refusal by us of an address the engine would
// load (libidn2 is stricter than the engine on some non-ASCII hosts, and invalid UTF-8 is
// refused): an address this reader accepts has the host, port and path that the engine loads.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ws {

class Url {
 public:
  // An absolute URL, or nullopt. Surrounding C0 controls and spaces are ignored.
  static std::optional<Url> parse(std::string_view text);

  const std::string& scheme() const { return m_scheme; }
  // Host text, absent when the URL has none (e.g. "mailto:x"; "file:///p" has an empty host).
  // An IPv6 host is written in brackets.
  const std::optional<std::string>& host() const { return m_host; }
  std::optional<int> port() const { return m_port; }  // absent when none or the default
  const std::string& userinfo() const { return m_userinfo; }
  const std::string& path() const { return m_path; }
  const std::optional<std::string>& query() const { return m_query; }
  const std::optional<std::string>& fragment() const { return m_fragment; }
  // scheme "://" host [":" port] for URLs with a non-empty host; "null" otherwise.
  std::string origin() const;
  // The normalised text, as the engine writes it back.
  std::string serialize() const;

  bool operator==(const Url&) const = default;

 private:
  friend class UrlReader;
  std::string m_scheme, m_userinfo, m_path;
  std::optional<std::string> m_host, m_query, m_fragment;
  std::optional<int> m_port;
};

}  // namespace ws
