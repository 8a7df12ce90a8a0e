/*
 * Builds, writes and reads the shared sign-in record as JSON text. Reading goes from
 * parse_record_json, which watches for duplicate members, through record_of_value, which accepts
 * an object or an array, to record_of, which checks types. parse_shared_record then applies the
 * same content rules as new_shared_record, so a record with a malformed id or token is refused on
 * the way in as well as at creation.
 */
#include "shared_signin/record.hpp"

#include <array>
#include <nlohmann/json.hpp>

#include "json_text.hpp"
#include "shared_signin/marker.hpp"

namespace shared_signin {

namespace {

using nlohmann::json;

constexpr std::size_t MAX_USER_ID = 64;
constexpr std::size_t MIN_TOKEN = 16;
constexpr std::size_t MAX_TOKEN = 4096;
constexpr std::array<std::string_view, 4> MEMBERS{"v", "user_id", "refresh_token", "updated_at"};

bool is_ascii_alnum(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

std::optional<std::size_t> member_index(std::string_view key) {
  for (std::size_t i = 0; i < MEMBERS.size(); ++i) {
    if (MEMBERS[i] == key) return i;
  }
  return std::nullopt;
}

// nlohmann keeps the last of two equal keys; the record refuses a member given twice, so the
// parse watches the keys of the top-level object and drops members of other names unread.
std::optional<json> parse_record_json(std::string_view text) {
  // Stays false for a top-level array, whose nested objects then pass unwatched.
  bool top_is_object = false;
  bool duplicate = false;
  std::array<bool, MEMBERS.size()> seen{};
  const json::parser_callback_t watch = [&](int depth, json::parse_event_t event, json& value) {
    if (depth == 0 && event == json::parse_event_t::object_start) top_is_object = true;
    // The top object's own keys arrive at depth 1; deeper keys are not members of the record, so
    // an inner "v" does not count as a repeat.
    if (!top_is_object || depth != 1 || event != json::parse_event_t::key) return true;
    const auto index = member_index(value.get_ref<const std::string&>());
    if (!index) return false;
    // The second "v" in {"v":1,"v":1} finds seen[0] already set, so the text is refused even
    // though the values agree.
    duplicate = duplicate || seen[*index];
    seen[*index] = true;
    return true;
  };
  json parsed = detail::parse_json_text(text, watch);
  if (parsed.is_discarded() || duplicate) return std::nullopt;
  return parsed;
}

// Non-negative numbers are stored unsigned by the parser, so they are range-checked before the
// cast: 9223372036854775808 gives nullopt. A number written as 1.0 is a float and gives nullopt
// too.
std::optional<std::int64_t> integer_of(const json& value) {
  if (value.is_number_unsigned()) {
    const auto n = value.get<std::uint64_t>();
    if (n > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<std::int64_t>(n);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  return std::nullopt;
}

std::optional<SharedRecord> record_of(const json& v, const json& user_id, const json& token, const json* updated_at) {
  const auto version = integer_of(v);
  // The range is checked before narrowing to 8 bits; 257 would otherwise wrap to 1 and pass for
  // the supported version.
  if (!version || *version < 0 || *version > 255 || !user_id.is_string() || !token.is_string()) return std::nullopt;
  SharedRecord record;
  record.v = static_cast<std::uint8_t>(*version);
  record.user_id = user_id.get<std::string>();
  record.refresh_token = token.get<std::string>();
  // An absent stamp is accepted and leaves the field's default, but one that is present must be an
  // integer.
  if (updated_at != nullptr) {
    const auto stamp = integer_of(*updated_at);
    if (!stamp) return std::nullopt;
    record.updated_at = *stamp;
  }
  return record;
}

std::optional<SharedRecord> record_of_value(const json& value) {
  if (value.is_array()) {
    // The array form is positional, in the order of MEMBERS, with updated_at optional at the end.
    if (value.size() < 3 || value.size() > 4) return std::nullopt;
    return record_of(value[0], value[1], value[2], value.size() == 4 ? &value[3] : nullptr);
  }
  if (!value.is_object()) return std::nullopt;
  const auto v = value.find("v");
  const auto user_id = value.find("user_id");
  const auto token = value.find("refresh_token");
  if (v == value.end() || user_id == value.end() || token == value.end()) return std::nullopt;
  const auto updated_at = value.find("updated_at");
  return record_of(*v, *user_id, *token, updated_at == value.end() ? nullptr : &*updated_at);
}

}  // namespace

bool is_valid_user_id(std::string_view text) {
  if (text.empty() || text.size() > MAX_USER_ID) return false;
  for (const char c : text) {
    if (!is_ascii_alnum(c) && c != '_' && c != '-') return false;
  }
  return true;
}

// Tests the characters only; an empty text passes, and the length limits are applied in
// new_shared_record.
bool is_token68(std::string_view text) {
  for (const char c : text) {
    if (!is_ascii_alnum(c) && std::string_view("-._~+/=").find(c) == std::string_view::npos) return false;
  }
  return true;
}

std::optional<SharedRecord> new_shared_record(std::string_view user_id, std::string_view refresh_token) {
  if (!is_valid_user_id(user_id)) return std::nullopt;
  if (refresh_token.size() < MIN_TOKEN || refresh_token.size() > MAX_TOKEN || !is_token68(refresh_token)) {
    return std::nullopt;
  }
  return SharedRecord{1, std::string(user_id), std::string(refresh_token), now_millis()};
}

std::string shared_record_to_json(const SharedRecord& record) {
  std::string out;
  out.reserve(128);
  out += R"({"v":)";
  // Through to_string because appending the 8-bit value itself would add a character, not its
  // digits.
  out += std::to_string(record.v);
  out += R"(,"user_id":)";
  // Dumping as a JSON string adds the quotes and escapes; invalid UTF-8 is replaced, where the
  // default handler would throw.
  out += json(record.user_id).dump(-1, ' ', false, json::error_handler_t::replace);
  out += R"(,"refresh_token":)";
  out += json(record.refresh_token).dump(-1, ' ', false, json::error_handler_t::replace);
  out += R"(,"updated_at":)";
  out += std::to_string(record.updated_at);
  out += '}';
  return out;
}

std::optional<SharedRecord> parse_shared_record(std::string_view text) {
  const auto value = parse_record_json(text);
  if (!value) return std::nullopt;
  auto record = record_of_value(*value);
  // new_shared_record serves only as a check here: its result, stamped with the current time, is
  // dropped and the parsed record keeps its own updated_at.
  if (!record || record->v != 1 || !new_shared_record(record->user_id, record->refresh_token)) return std::nullopt;
  return record;
}

}  // namespace shared_signin
