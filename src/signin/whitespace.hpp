// Trimming by the Unicode White_Space property, as the other apps do it.
#pragma once

#include <string_view>

namespace quillnest::signin {

// text without leading and trailing Unicode white space; text that is not UTF-8 comes back whole.
std::string_view trim_whitespace(std::string_view text);

}  // namespace quillnest::signin
