// Globs, URL patterns and the access rule that every page command passes first.
#include "window_shell/access.hpp"

#include <algorithm>

#include "window_shell/url.hpp"

namespace ws {

namespace {

// Folds A-Z only, by hand and without the locale, so bytes of 0x80 and above pass through
// unchanged. The pattern parser runs it on scheme and host because matching later compares them
// byte for byte.
std::string ascii_lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  return out;
}

// The first character of a scheme must be a letter; digits, "+", "-" and "." count only after it.
bool is_scheme_char(char c, bool first) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  return !first && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.');
}

// An empty result means no default is known. It can't equal a parsed port, which is never empty,
// so such a scheme keeps whatever port the pattern names.
std::string_view default_port(std::string_view scheme) {
  if (scheme == "https" || scheme == "wss") return "443";
  if (scheme == "http" || scheme == "ws") return "80";
  return {};
}

// The two kinds of origin never cross: a local caller satisfies only LocalOrigin, even if a URL is
// set, and a remote caller without a URL satisfies nothing.
bool origin_matches(const GrantOrigin& origin, const CallerOrigin& caller) {
  if (std::holds_alternative<LocalOrigin>(origin)) return caller.local;
  if (caller.local || caller.url == nullptr) return false;
  return std::get<UrlPattern>(origin).matches(*caller.url);
}

// An empty glob list matches no label, so a grant opens nothing through a list it leaves empty.
bool any_glob_matches(const std::vector<Glob>& globs, std::string_view label) {
  return std::any_of(globs.begin(), globs.end(), [&](const Glob& g) { return g.matches(label); });
}

}  // namespace

std::expected<Glob, std::string> Glob::parse(std::string_view text) {
  Glob glob;
  glob.m_text = std::string(text);
  glob.m_leading_star = !text.empty() && text.front() == '*';
  glob.m_trailing_star = !text.empty() && text.back() == '*';
  std::string_view rest = text;
  // Cuts the text at each star and keeps the non-empty runs: "a*b**c" gives "a", "b", "c", so
  // doubled stars act as one. The outer stars leave no piece, which is why the two flags record
  // them.
  while (!rest.empty()) {
    auto star = rest.find('*');
    std::string_view piece = rest.substr(0, star);
    if (!piece.empty()) glob.m_pieces.emplace_back(piece);
    if (star == std::string_view::npos) break;
    rest.remove_prefix(star + 1);
  }
  return glob;
}

bool Glob::matches(std::string_view text) const {
  // No pieces means the pattern was empty or all stars: the first matches only empty text, the
  // second everything.
  if (m_pieces.empty()) return m_leading_star || text.empty();
  const bool has_star = m_leading_star || m_trailing_star || m_pieces.size() > 1;
  if (!has_star) return text == m_pieces.front();
  std::size_t first = 0, last = m_pieces.size();
  if (!m_leading_star) {
    if (!text.starts_with(m_pieces.front())) return false;
    text.remove_prefix(m_pieces.front().size());
    first = 1;
  }
  // The tail is checked against what the head left over, so the two can't share characters: "ab*b"
  // refuses "ab", since only "" remains after the head. Removing it also keeps the middle pieces
  // from using its characters.
  if (!m_trailing_star && last > first) {
    const std::string& tail = m_pieces.back();
    if (!text.ends_with(tail)) return false;
    text.remove_suffix(tail.size());
    last -= 1;
  }
  // Greedy leftmost placement of the middle pieces is exact for a single-wildcard alphabet.
  for (std::size_t i = first; i < last; ++i) {
    auto at = text.find(m_pieces[i]);
    if (at == std::string_view::npos) return false;
    text.remove_prefix(at + m_pieces[i].size());
  }
  return true;
}

// Splits the text into lower-cased scheme, host and port; the first rule broken ends the parse
// with an error quoting the whole pattern.
std::expected<UrlPattern, std::string> UrlPattern::parse(std::string_view text) {
  auto bad = [&](std::string_view why) {
    return std::unexpected("invalid URL pattern `" + std::string(text) + "`: " + std::string(why));
  };
  auto sep = text.find("://");
  if (sep == std::string_view::npos || sep == 0) return bad("no scheme");
  for (std::size_t i = 0; i < sep; ++i)
    if (!is_scheme_char(text[i], i == 0)) return bad("bad scheme");
  UrlPattern p;
  p.m_text = std::string(text);
  p.m_scheme = ascii_lower(text.substr(0, sep));
  std::string_view rest = text.substr(sep + 3);
  // Only "/" may follow the host: a pattern names a scheme and a host and ends there.
  if (rest.ends_with('/')) rest.remove_suffix(1);
  if (rest.find_first_of("/?#@") != std::string_view::npos) return bad("only scheme, host and port are supported");
  std::string_view host = rest;
  if (auto colon = rest.rfind(':'); colon != std::string_view::npos && rest.find(']') == std::string_view::npos) {
    host = rest.substr(0, colon);
    std::string_view port = rest.substr(colon + 1);
    if (port.empty() || port.size() > 5 || !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return bad("bad port");
    if (port != default_port(p.m_scheme)) p.m_port = std::string(port);
  }
  if (host.empty()) return bad("no host");
  if (host.starts_with("*.")) {
    p.m_host_wildcard = true;
    host.remove_prefix(2);
    if (host.empty()) return bad("no domain after the wildcard");
  }
  // Catches every star left after a leading "*." is removed, so "a*.org", "*.*.org" and a bare "*"
  // all fail.
  if (host.find('*') != std::string_view::npos) return bad("a wildcard may only lead the host");
  p.m_host = ascii_lower(host);
  return p;
}

bool UrlPattern::matches(const Url& url) const {
  if (url.scheme() != m_scheme) return false;
  if (!url.host()) return false;
  const std::string& host = *url.host();
  if (m_host_wildcard) {
    // The size test comes first because it keeps the index from wrapping below zero. The dot test
    // holds the match to a label boundary: for "*.example.org", "a.example.org" has "." at index 1
    // and passes, while "badexample.org" has "d" at index 2 and fails.
    if (host.size() <= m_host.size() || !host.ends_with(m_host) || host[host.size() - m_host.size() - 1] != '.')
      return false;
  } else if (host != m_host) {
    return false;
  }
  if (m_port.empty()) return !url.port().has_value();
  return url.port() && std::to_string(*url.port()) == m_port;
}

// Refusal is the default: an unknown key, or one whose grants all fail, ends in nullptr. The
// result points into `access`, so it must not outlive that map entry.
const std::vector<CommandGrant>* check_command_access(const AccessData& access, std::string_view key,
                                                      std::string_view window_label,
                                                      std::string_view webview_label,
                                                      const CallerOrigin& origin) {
  // Labels play no part here: a denied entry's globs are not read, so it refuses the key for every
  // window on that origin.
  if (auto denied = access.denied.find(key); denied != access.denied.end()) {
    for (const CommandGrant& grant : denied->second)
      if (origin_matches(grant.origin, origin)) return nullptr;
  }
  auto found = access.grants.find(key);
  if (found == access.grants.end()) return nullptr;
  for (const CommandGrant& grant : found->second) {
    if (!origin_matches(grant.origin, origin)) continue;
    // Either label is enough, but it must come from the same grant whose origin matched. The whole
    // list is returned, including grants that do not fit this caller.
    if (any_glob_matches(grant.window_globs, window_label) || any_glob_matches(grant.webview_globs, webview_label))
      return &found->second;
  }
  return nullptr;
}

std::string not_allowed_text(std::string_view key) {
  return "Command " + std::string(key) + " not allowed by ACL";
}

}  // namespace ws
