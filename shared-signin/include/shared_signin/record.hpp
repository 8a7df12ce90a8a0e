// The shared sign-in record: the platform user id and a refresh token, as one compact JSON text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace shared_signin {

struct SharedRecord {
  std::uint8_t v = 1;
  std::string user_id;
  std::string refresh_token;
  std::int64_t updated_at = 0;
  bool operator==(const SharedRecord&) const = default;
};

// A valid record stamped now, or nullopt when the user id or token breaks the rules.
std::optional<SharedRecord> new_shared_record(std::string_view user_id, std::string_view refresh_token);
bool is_token68(std::string_view text);
bool is_valid_user_id(std::string_view text);
// {"v":1,"user_id":"…","refresh_token":"…","updated_at":N}
std::string shared_record_to_json(const SharedRecord& record);
// The object or array form, validated; nullopt for anything else.
std::optional<SharedRecord> parse_shared_record(std::string_view text);

}  // namespace shared_signin
