// Pieces of the URL reader that stand on their own: percent-encoding by code-point set and the
// host reader (domains through libidn2, IPv4 in all its number forms, IPv6, opaque hosts).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ws::url_parts {

// Which characters, besides controls and non-ASCII bytes, a component writes as "%XX".
enum class EncodeSet { Control, Fragment, Query, SpecialQuery, Path, Userinfo };

// Appends bytes, writing those of the set as "%XX"; a non-ASCII byte is always written so, which
// encodes a UTF-8 code point byte by byte as the URL rules ask.
void append_encoded(std::string& out, std::string_view bytes, EncodeSet set);

// Well-formed UTF-8: no stray continuation bytes, overlong forms or surrogates.
bool is_utf8(std::string_view text);

// The host of a URL from its raw text: a domain (ASCII, lower case), dotted IPv4, "[...]" IPv6,
// or, for schemes that are not special, the opaque host text. Nullopt when the host is invalid.
std::optional<std::string> read_host(std::string_view text, bool special);

}  // namespace ws::url_parts
