/*
 * Builds the session address on the sign-in origin and reduces a full address to its path, query
 * and fragment. Both values in session_url pass through percent_encode, so an "&" or "=" inside
 * them cannot start another query parameter.
 */
#include "shared_signin/url.hpp"

#include "text.hpp"

#ifndef SHARED_SIGNIN_ORIGIN
#error "SHARED_SIGNIN_ORIGIN must name the https origin of the sign-in calls"
#endif

namespace shared_signin {

namespace {

bool is_unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

}  // namespace

const std::string& signin_origin() {
  static const std::string origin = SHARED_SIGNIN_ORIGIN;
  return origin;
}

std::string percent_encode(std::string_view text) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  for (const char c : text) {
    // char may be signed; without the cast, a byte such as 0xC3 could give a negative index into
    // HEX. Here it becomes "%C3".
    const auto byte = static_cast<unsigned char>(c);
    if (is_unreserved(byte)) {
      out += c;
    } else {
      out += '%';
      out += HEX[byte >> 4];
      out += HEX[byte & 0x0F];
    }
  }
  return out;
}

std::string session_url(std::string_view ticket, std::string_view next_path) {
  return signin_origin() + "/api/sso/session?ticket=" + percent_encode(ticket) + "&next=" + percent_encode(next_path);
}

std::string path_of(std::string_view address) {
  std::string_view rest = text::trim_whitespace(address);
  if (const auto scheme_end = rest.find("://"); scheme_end != std::string_view::npos) {
    rest.remove_prefix(scheme_end + 3);
  }
  const auto start = rest.find_first_of("/?#");
  if (start == std::string_view::npos) return "/";
  std::string path(rest.substr(start));
  // An address without a path still gets one: "host?x=1" becomes "/?x=1".
  if (path.front() != '/') path.insert(0, 1, '/');
  std::size_t extra = 0;
  while (path.size() - extra > 1 && path.compare(extra, 2, "//") == 0) ++extra;
  path.erase(0, extra);
  return path;
}

}  // namespace shared_signin
