// The URL standard's basic parser for absolute URLs (no base URL), one state per function,
// written over UTF-8 bytes: every byte that is not ASCII belongs to a code point that the
// percent-encode sets all encode, so reading byte by byte gives the code-point result.
#include "window_shell/url.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

#include "url_host.hpp"

namespace ws {

using url_parts::append_encoded;
using url_parts::EncodeSet;

namespace {

// Turns text into a Url and writes one back out. Url::parse strips and checks the text and hands
// it to a UrlReader, whose read() feeds one byte at a time to the function for the current state
// and closes with kEnd, a value no byte can have. The states share the position m_at and the
// scratch text m_buffer: one gathers a piece there and moves it into m_url or the segment list
// before the next begins. A state that meets a byte belonging to its successor steps m_at back so
// that it is read again. A false return ends the parse with nullopt.
constexpr int kEnd = -1;
constexpr std::array<std::string_view, 6> kSpecialSchemes = {"http", "https", "ws", "wss", "ftp", "file"};

bool is_special(std::string_view scheme) {
  return std::find(kSpecialSchemes.begin(), kSpecialSchemes.end(), scheme) != kSpecialSchemes.end();
}

// Nullopt compares unequal to a number, so port() keeps a port written after a scheme without a
// default.
std::optional<int> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

bool is_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(int c) { return c >= '0' && c <= '9'; }
char lower(int c) { return static_cast<char>((c >= 'A' && c <= 'Z') ? c + 32 : c); }

bool equals_lower(std::string_view text, std::string_view lower_text) {
  return text.size() == lower_text.size() &&
         std::equal(text.begin(), text.end(), lower_text.begin(), [](char a, char b) { return lower(a) == b; });
}

// The path buffer is already encoded when it gets here, but "%" is in no encode set, so "%2E"
// arrives unchanged and counts as a dot.
bool is_single_dot(std::string_view s) { return s == "." || equals_lower(s, "%2e"); }
bool is_double_dot(std::string_view s) {
  return s == ".." || equals_lower(s, ".%2e") || equals_lower(s, "%2e.") || equals_lower(s, "%2e%2e");
}
bool is_drive_letter(std::string_view s) { return s.size() == 2 && is_alpha(s[0]) && (s[1] == ':' || s[1] == '|'); }
bool is_normalized_drive_letter(std::string_view s) { return is_drive_letter(s) && s[1] == ':'; }

// Leading and trailing C0 controls and spaces go; tabs and line breaks anywhere go.
std::string strip_input(std::string_view text) {
  // Unsigned, because a signed char from 0x80 up would be negative and be eaten from the ends as
  // blank.
  auto blank = [](unsigned char c) { return c <= 0x20; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (c != '\t' && c != '\n' && c != '\r') out.push_back(c);
  return out;
}

enum class State {
  SchemeStart, Scheme, SpecialAuthoritySlashes, SpecialAuthorityIgnoreSlashes, PathOrAuthority, Authority, Host,
  Port, File, FileSlash, FileHost, PathStart, Path, OpaquePath, Query, Fragment,
};

}  // namespace

// One run of the state machine over one input; fills a Url or fails.
class UrlReader {
 public:
  // A reader serves one read(), since finish() moves m_url out.
  explicit UrlReader(std::string input) : m_in(std::move(input)) {}

  std::optional<Url> read() {
    for (;; ++m_at) {
      if (!step(at(m_at))) return std::nullopt;
      if (m_at >= static_cast<std::ptrdiff_t>(m_in.size())) break;
    }
    return finish();
  }

 private:
  // Looking past the end yields kEnd instead of reading outside m_in. The cast keeps byte 0xFF at
  // 255, apart from kEnd.
  int at(std::ptrdiff_t i) const {
    if (i < 0 || i >= static_cast<std::ptrdiff_t>(m_in.size())) return kEnd;
    return static_cast<unsigned char>(m_in[static_cast<std::size_t>(i)]);
  }
  bool special() const { return m_special; }
  bool ends_segment(int c) const { return c == kEnd || c == '/' || c == '?' || c == '#' || (m_special && c == '\\'); }
  void back() { --m_at; }

  bool step(int c) {
    switch (m_state) {
      case State::SchemeStart: return scheme_start(c);
      case State::Scheme: return scheme(c);
      case State::SpecialAuthoritySlashes: return special_authority_slashes(c);
      case State::SpecialAuthorityIgnoreSlashes: return special_authority_ignore_slashes(c);
      case State::PathOrAuthority: return path_or_authority(c);
      case State::Authority: return authority(c);
      case State::Host: return host(c);
      case State::Port: return port(c);
      case State::File: return file(c);
      case State::FileSlash: return file_slash(c);
      case State::FileHost: return file_host(c);
      case State::PathStart: return path_start(c);
      case State::Path: return path(c);
      case State::OpaquePath: return opaque_path(c);
      case State::Query: return query(c);
      case State::Fragment: return fragment(c);
    }
    return false;
  }

  bool scheme_start(int c) {
    if (!is_alpha(c)) return false;  // no base URL to be relative to
    m_buffer += lower(c);
    m_state = State::Scheme;
    return true;
  }

  bool scheme(int c) {
    if (is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.') {
      m_buffer += lower(c);
      return true;
    }
    if (c != ':') return false;
    m_url.m_scheme = std::move(m_buffer);
    m_buffer.clear();
    m_special = is_special(m_url.m_scheme);
    if (m_url.m_scheme == "file") {
      m_state = State::File;
    } else if (m_special) {
      m_state = State::SpecialAuthoritySlashes;
    } else if (at(m_at + 1) == '/') {
      m_state = State::PathOrAuthority;
      // Steps onto the slash just looked at; the loop then moves past it, so in "foo:/bar" the
      // next state sees "b".
      ++m_at;
    } else {
      // No slash after the colon, as in "mailto:x": the rest goes straight into m_path, and
      // finish() must not add segments to it.
      m_opaque = true;
      m_state = State::OpaquePath;
    }
    return true;
  }

  bool special_authority_slashes(int c) {
    m_state = State::SpecialAuthorityIgnoreSlashes;
    if (c == '/' && at(m_at + 1) == '/')
      ++m_at;
    else
      back();
    return true;
  }

  bool special_authority_ignore_slashes(int c) {
    if (c != '/' && c != '\\') {
      m_state = State::Authority;
      back();
    }
    return true;
  }

  bool path_or_authority(int c) {
    if (c == '/') {
      m_state = State::Authority;
    } else {
      m_state = State::Path;
      back();
    }
    return true;
  }

  // Everything up to the last "@" before the host is user information, "@" and ":" in it
  // included; only the host after it decides where the address goes.
  bool authority(int c) {
    if (c == '@') {
      // The earlier "@" turned out to be user information, so it is put back encoded: "u:p@q@h"
      // gives user "u" and password "p%40q".
      if (m_at_sign_seen) m_buffer = "%40" + m_buffer;
      m_at_sign_seen = true;
      for (char b : m_buffer) {
        // The first colon parts name from password and is dropped; later ones are password text
        // and come out as "%3A".
        if (b == ':' && !m_password_seen) {
          m_password_seen = true;
          continue;
        }
        append_encoded(m_password_seen ? m_password : m_username, std::string_view(&b, 1), EncodeSet::Userinfo);
      }
      m_buffer.clear();
    } else if (ends_segment(c)) {
      if (m_at_sign_seen && m_buffer.empty()) return false;
      m_at -= static_cast<std::ptrdiff_t>(m_buffer.size()) + 1;
      m_buffer.clear();
      m_state = State::Host;
    } else {
      m_buffer += static_cast<char>(c);
    }
    return true;
  }

  bool take_host() {
    std::optional<std::string> parsed = url_parts::read_host(m_buffer, m_special);
    if (!parsed) return false;
    m_url.m_host = std::move(*parsed);
    m_buffer.clear();
    return true;
  }

  bool host(int c) {
    // Inside brackets a colon belongs to the IPv6 address: in "[::1]:8080" only the last one
    // starts a port.
    if (c == ':' && !m_inside_brackets) {
      if (m_buffer.empty() || !take_host()) return false;
      m_state = State::Port;
    } else if (ends_segment(c)) {
      back();
      if (m_special && m_buffer.empty()) return false;
      if (!take_host()) return false;
      m_state = State::PathStart;
    } else {
      if (c == '[') m_inside_brackets = true;
      if (c == ']') m_inside_brackets = false;
      m_buffer += static_cast<char>(c);
    }
    return true;
  }

  // Leading zeros are fine ("https://a:0443/" is port 443, dropped as the default).
  bool port(int c) {
    if (is_digit(c)) {
      m_buffer += static_cast<char>(c);
      return true;
    }
    if (!ends_segment(c)) return false;
    if (!m_buffer.empty()) {
      long value = 0;
      // Testing after each digit stops a long row of digits at the first value above 65535, before
      // it can overflow.
      for (char d : m_buffer)
        if ((value = value * 10 + (d - '0')) > 65535) return false;
      const int number = static_cast<int>(value);
      if (std::optional<int>(number) == default_port(m_url.m_scheme))
        m_url.m_port.reset();
      else
        m_url.m_port = number;
      m_buffer.clear();
    }
    m_state = State::PathStart;
    back();
    return true;
  }

  bool file(int c) {
    m_url.m_host = std::string();
    if (c == '/' || c == '\\') {
      m_state = State::FileSlash;
    } else {
      m_state = State::Path;
      back();
    }
    return true;
  }

  bool file_slash(int c) {
    if (c == '/' || c == '\\') {
      m_state = State::FileHost;
    } else {
      m_state = State::Path;
      back();
    }
    return true;
  }

  bool file_host(int c) {
    if (c != kEnd && c != '/' && c != '\\' && c != '?' && c != '#') {
      m_buffer += static_cast<char>(c);
      return true;
    }
    back();
    if (is_drive_letter(m_buffer)) {
      m_state = State::Path;  // "file://C:/x": the letter opens the path, the buffer stays
      return true;
    }
    if (m_buffer.empty()) {
      m_url.m_host = std::string();
    } else {
      if (!take_host()) return false;
      if (m_url.m_host == "localhost") m_url.m_host = std::string();
    }
    m_state = State::PathStart;
    return true;
  }

  bool path_start(int c) {
    if (m_special) {
      m_state = State::Path;
      if (c != '/' && c != '\\') back();
    } else if (c == '?') {
      m_url.m_query = std::string();
      m_state = State::Query;
    } else if (c == '#') {
      m_url.m_fragment = std::string();
      m_state = State::Fragment;
    } else if (c != kEnd) {
      m_state = State::Path;
      if (c != '/') back();
    }
    return true;
  }

  void shorten_path() {
    if (m_url.m_scheme == "file" && m_segments.size() == 1 && is_normalized_drive_letter(m_segments[0])) return;
    if (!m_segments.empty()) m_segments.pop_back();
  }

  bool path(int c) {
    if (!ends_segment(c)) {
      const char byte = static_cast<char>(c);
      append_encoded(m_buffer, std::string_view(&byte, 1), EncodeSet::Path);
      return true;
    }
    const bool slash = c == '/' || (m_special && c == '\\');
    if (is_double_dot(m_buffer)) {
      shorten_path();
      // A closing ".." still leaves a trailing slash: "/a/b/.." drops "b" and adds an empty
      // segment, giving "/a/".
      if (!slash) m_segments.emplace_back();
    } else if (is_single_dot(m_buffer)) {
      if (!slash) m_segments.emplace_back();
    } else {
      if (m_url.m_scheme == "file" && m_segments.empty() && is_drive_letter(m_buffer)) m_buffer[1] = ':';
      m_segments.push_back(std::move(m_buffer));
    }
    m_buffer.clear();
    open_query_or_fragment(c);
    return true;
  }

  // On a slash or the end nothing changes and Path carries on. The optional must be set before
  // Query or Fragment runs, since both write through it.
  void open_query_or_fragment(int c) {
    if (c == '?') {
      m_url.m_query = std::string();
      m_state = State::Query;
    } else if (c == '#') {
      m_url.m_fragment = std::string();
      m_state = State::Fragment;
    }
  }

  bool opaque_path(int c) {
    if (c == '?' || c == '#') {
      open_query_or_fragment(c);
    } else if (c == ' ' && (at(m_at + 1) == '?' || at(m_at + 1) == '#')) {
      return false;  // engines differ here: written "%20" or kept as a space
    } else if (c != kEnd) {
      const char byte = static_cast<char>(c);
      append_encoded(m_url.m_path, std::string_view(&byte, 1), EncodeSet::Control);
    }
    return true;
  }

  bool query(int c) {
    if (c != kEnd && c != '#') {
      m_buffer += static_cast<char>(c);
      return true;
    }
    // Special schemes also encode the single quote: "?a'b" becomes "?a%27b".
    append_encoded(*m_url.m_query, m_buffer, m_special ? EncodeSet::SpecialQuery : EncodeSet::Query);
    m_buffer.clear();
    open_query_or_fragment(c);
    return true;
  }

  bool fragment(int c) {
    if (c != kEnd) {
      const char byte = static_cast<char>(c);
      append_encoded(*m_url.m_fragment, std::string_view(&byte, 1), EncodeSet::Fragment);
    }
    return true;
  }

  std::optional<Url> finish() {
    m_url.m_userinfo = m_username;
    // An empty password loses its colon: "u:@h" comes out as "u@h".
    if (!m_password.empty()) m_url.m_userinfo += ":" + m_password;
    if (!m_opaque) {
      // One empty segment gives "/", and "a" followed by an empty one gives "/a/".
      for (const std::string& segment : m_segments) m_url.m_path += "/" + segment;
    }
    return std::move(m_url);
  }

  std::string m_in;
  std::ptrdiff_t m_at = 0;
  State m_state = State::SchemeStart;
  // User name and password are held encoded; the buffer is raw or encoded depending on the state
  // that fills it.
  std::string m_buffer, m_username, m_password;
  std::vector<std::string> m_segments;
  bool m_special = false, m_opaque = false;
  bool m_at_sign_seen = false, m_password_seen = false, m_inside_brackets = false;
  Url m_url;
};

std::optional<Url> Url::parse(std::string_view input) {
  // Stripping comes first so that the checks see the very bytes the reader gets: taking out a tab
  // can bring two bytes together.
  std::string text = strip_input(input);
  if (!url_parts::is_utf8(text)) return std::nullopt;  // nor can the engine be handed it
  // Callers hand the address on as a C string: a NUL inside would load only what comes before it
  // ("https://evil.example\0@app.lumvo.ir/" would pass as the panel and load evil.example).
  if (text.find('\0') != std::string::npos) return std::nullopt;
  return UrlReader(std::move(text)).read();
}

std::string Url::origin() const {
  if (!m_host || m_host->empty()) return "null";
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
  } else if (m_path.starts_with("//")) {
    text += "/.";  // else the first empty segment would read back as a host
  }
  text += m_path;
  if (m_query) text += "?" + *m_query;
  if (m_fragment) text += "#" + *m_fragment;
  return text;
}

}  // namespace ws
