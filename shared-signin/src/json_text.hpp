// What nlohmann's parser lets through but JSON text may not hold.
#pragma once

#include <string_view>

namespace shared_signin::detail {

// nlohmann skips a leading byte-order mark and stops at a NUL byte as if the text ended there;
// neither belongs in JSON text, so both are refused before parsing.
inline bool is_plain_json_text(std::string_view text) {
  return !text.starts_with("\xEF\xBB\xBF") && text.find('\0') == std::string_view::npos;
}

}  // namespace shared_signin::detail
