// Small text helpers shared by the library's readers.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace shared_signin::text {

// True when the bytes are well-formed UTF-8 (NUL bytes allowed).
bool is_utf8(std::string_view bytes);
// Drops Unicode white space at both ends; bytes that are not well-formed UTF-8 are kept.
std::string_view trim_whitespace(std::string_view text);
// An optional "+" or "-" and one or more ASCII digits, within the signed 64-bit range.
std::optional<std::int64_t> parse_i64(std::string_view text);

}  // namespace shared_signin::text
