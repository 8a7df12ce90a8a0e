// Absolute URLs on GLib's GUri, brought in line with how the web view itself reads them, so
// that a host we check is the host the web view will load.
#include "window_shell/url.hpp"

#include <algorithm>
#include <array>
#include <memory>

#include <glib.h>

namespace ws {
namespace {

struct UriUnref {
  void operator()(GUri* uri) const { g_uri_unref(uri); }
};
using UriPtr = std::unique_ptr<GUri, UriUnref>;

constexpr std::array<std::string_view, 6> kSpecialSchemes = {"http", "https", "ws", "wss", "ftp", "file"};

bool is_special(std::string_view scheme) {
  return std::find(kSpecialSchemes.begin(), kSpecialSchemes.end(), scheme) != kSpecialSchemes.end();
}

std::optional<int> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

void lower_ascii(std::string& text) {
  for (char& c : text) c = g_ascii_tolower(c);
}

// Leading and trailing C0 controls and spaces go; tabs and line breaks inside are dropped.
std::string strip_input(std::string_view text) {
  auto blank = [](unsigned char c) { return c <= 0x20; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (c != '\t' && c != '\n' && c != '\r') out.push_back(c);
  return out;
}

// Special schemes read "\" as "/" before the query and take any run of slashes after the
// colon as the authority's start ("https:x", "https:///x" both name host x).
std::string canonical_special(std::string_view scheme, std::string_view text) {
  std::string rest(text.substr(scheme.size() + 1));
  const size_t end = rest.find_first_of("?#");
  std::replace(rest.begin(), rest.begin() + static_cast<long>(std::min(end, rest.size())), '\\', '/');
  if (scheme == "file") return std::string(scheme) + ":" + rest;
  const size_t first = rest.find_first_not_of('/');
  return std::string(scheme) + "://" + (first == std::string::npos ? std::string() : rest.substr(first));
}

bool host_is_valid(std::string_view host) {
  constexpr std::string_view kForbidden = " #%/:<>?@[\\]^|";
  for (unsigned char c : host)
    if (c < 0x20 || c == 0x7f || kForbidden.find(static_cast<char>(c)) != std::string_view::npos) return false;
  return true;
}

std::optional<std::string> text_of(const char* value) {
  if (!value) return std::nullopt;
  return std::string(value);
}

}  // namespace

std::optional<Url> Url::parse(std::string_view input) {
  std::string text = strip_input(input);
  const char* raw_scheme = g_uri_peek_scheme(text.c_str());  // interned, not ours to free
  if (!raw_scheme) return std::nullopt;  // relative or not a URL at all
  const std::string scheme(raw_scheme);
  if (is_special(scheme)) text = canonical_special(scheme, text);

  g_autoptr(GError) error = nullptr;
  UriPtr uri(g_uri_parse(text.c_str(), GUriFlags(G_URI_FLAGS_ENCODED | G_URI_FLAGS_SCHEME_NORMALIZE), &error));
  if (!uri) return std::nullopt;

  Url url;
  url.m_scheme = g_uri_get_scheme(uri.get());
  lower_ascii(url.m_scheme);
  url.m_host = text_of(g_uri_get_host(uri.get()));
  url.m_hierarchical = url.m_host.has_value();
  if (url.m_host) {
    lower_ascii(*url.m_host);
    if (url.m_host->find(':') != std::string::npos) {
      if (!g_hostname_is_ip_address(url.m_host->c_str())) return std::nullopt;
      *url.m_host = "[" + *url.m_host + "]";
    } else if (!host_is_valid(*url.m_host)) {
      return std::nullopt;
    }
    if (url.m_host->empty() && is_special(url.m_scheme) && url.m_scheme != "file") return std::nullopt;
  }
  if (const char* userinfo = g_uri_get_userinfo(uri.get())) url.m_userinfo = userinfo;
  // SCHEME_NORMALIZE fills in the default port when none is written: both count as none.
  const int port = g_uri_get_port(uri.get());
  if (port >= 0 && std::optional<int>(port) != default_port(url.m_scheme)) url.m_port = port;
  url.m_path = g_uri_get_path(uri.get());
  if (url.m_path.empty() && url.m_hierarchical && is_special(url.m_scheme)) url.m_path = "/";
  url.m_query = text_of(g_uri_get_query(uri.get()));
  url.m_fragment = text_of(g_uri_get_fragment(uri.get()));
  return url;
}

std::string Url::origin() const {
  if (!m_hierarchical || !m_host || m_host->empty()) return "null";
  std::string text = m_scheme + "://" + *m_host;
  if (m_port) text += ":" + std::to_string(*m_port);
  return text;
}

std::string Url::serialize() const {
  std::string text = m_scheme + ":";
  if (m_host) {
    text += "//";
    if (!m_userinfo.empty()) text += m_userinfo + "@";
    text += *m_host;
    if (m_port) text += ":" + std::to_string(*m_port);
  }
  text += m_path;
  if (m_query) text += "?" + *m_query;
  if (m_fragment) text += "#" + *m_fragment;
  return text;
}

}  // namespace ws
