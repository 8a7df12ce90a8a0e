// The one way the library turns reply and record bytes into JSON.
#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

namespace shared_signin::detail {

// Parses one JSON text with nlohmann, less two of its quirks: it skips a leading byte-order mark and
// stops at a NUL byte as if the text ended there (neither belongs in JSON text, so both are refused),
// and it refuses the whole text for a number beyond the double range although any number is valid
// JSON (such a number reads as the largest double of its sign, so a member that the caller skips may
// hold it). A refused text gives a discarded value.
nlohmann::json parse_json_text(std::string_view text, const nlohmann::json::parser_callback_t& callback = nullptr);

}  // namespace shared_signin::detail
