// Small text helpers over UTF-8: Unicode white space, code-point cuts, ASCII case.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quillnest {

// The Unicode White_Space property.
bool is_unicode_whitespace(char32_t c);
// Removes Unicode white space at both ends.
std::string_view trim_whitespace(std::string_view text);
// The first max_chars code points of a UTF-8 text (the whole text when it is shorter).
std::string_view cut_code_points(std::string_view text, std::size_t max_chars);
// A-Z to a-z; every other byte unchanged.
std::string ascii_lower(std::string_view text);
// Unicode lower-casing, independent of the process locale.
std::string unicode_lower(std::string_view text);
// Invalid UTF-8 sequences replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

}  // namespace quillnest
