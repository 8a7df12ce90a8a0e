// One page command: argument readers with the page-facing error texts and the one reply.
#include "window_shell/invoke.hpp"

#include <cmath>
#include <limits>
#include <utility>

#include "json_describe.hpp"

namespace ws {

namespace {

using Json = nlohmann::json;

// A finite double beyond float's range has no float to convert to (undefined behaviour): it reads as
// the infinity of its sign, which is what the number means to a float reader.
float to_float(double value) {
  // NaN fails both comparisons below and goes through the cast, staying NaN; 1e39 becomes
  // infinity.
  constexpr double max = std::numeric_limits<float>::max();
  if (value > max) return std::numeric_limits<float>::infinity();
  if (value < -max) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(value);
}

std::string dump_json(const Json& value) {
  // Invalid UTF-8 from native code must not throw across the reply path.
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

Invocation::Invocation(AppHandle app, std::string command, std::optional<Window> window, std::string webview_label,
                       nlohmann::json payload, Responder responder)
    : m_app(std::move(app)),
      m_command(std::move(command)),
      m_window(std::move(window)),
      m_webview_label(std::move(webview_label)),
      m_payload(std::move(payload)),
      m_responder(std::move(responder)) {}

// The responder is exchanged for null, not just moved, because a moved-from function object may
// still test as set. The destructor of other would then reject a call that now belongs to this
// object.
Invocation::Invocation(Invocation&& other) noexcept
    : m_app(std::move(other.m_app)),
      m_command(std::move(other.m_command)),
      m_window(std::move(other.m_window)),
      m_webview_label(std::move(other.m_webview_label)),
      m_payload(std::move(other.m_payload)),
      m_responder(std::exchange(other.m_responder, nullptr)) {}

Invocation& Invocation::operator=(Invocation&& other) noexcept {
  // Without this check, assigning a pending call to itself would reject it.
  if (this == &other) return *this;
  // The call held so far gets its answer first, while m_command still names it; the next lines
  // overwrite both.
  if (m_responder) reject("command " + m_command + " was dropped without a reply");
  m_app = std::move(other.m_app);
  m_command = std::move(other.m_command);
  m_window = std::move(other.m_window);
  m_webview_label = std::move(other.m_webview_label);
  m_payload = std::move(other.m_payload);
  m_responder = std::exchange(other.m_responder, nullptr);
  return *this;
}

// A responder still set means that no reply was sent. Rejecting here keeps the page from waiting
// forever when a handler drops the call or returns early.
Invocation::~Invocation() {
  if (m_responder) reject("command " + m_command + " was dropped without a reply");
}

std::string Invocation::missing_arg_text(std::string_view key) const {
  return "invalid args `" + std::string(key) + "` for command `" + m_command + "`: command " + m_command +
         " missing required key " + std::string(key);
}

// For a string "x" under `width` of command `new` this reads: invalid args `width` for command
// `new`: invalid type: string "x", expected u64.
std::string Invocation::wrong_type_text(std::string_view key, std::string_view expected, const Json& got) const {
  return "invalid args `" + std::string(key) + "` for command `" + m_command + "`: invalid type: " +
         describe_json_value(got) + ", expected " + std::string(expected);
}

std::string Invocation::missing_state_text() const {
  return "state not managed for command `" + m_command + "`";
}

// Treats a payload that is no object, a missing key and an explicit null alike, which makes null
// count as "not given" in the optional readers. The pointer leads into m_payload, so it must not
// be kept beyond this object or across a move of it.
const Json* Invocation::arg_raw(std::string_view key) const {
  if (!m_payload.is_object()) return nullptr;
  auto found = m_payload.find(key);
  if (found == m_payload.end() || found->is_null()) return nullptr;
  return &*found;
}

std::expected<Window, std::string> Invocation::arg_window() const {
  if (!m_window) return std::unexpected(std::string("the calling web view is not the web view of a window"));
  return *m_window;
}

// Does not go through arg_raw, because a required argument tells the two cases apart: a missing
// key gives the missing-key text, a null gives "invalid type: null, expected a string".
std::expected<std::string, std::string> Invocation::arg_string(std::string_view key) const {
  if (!m_payload.is_object() || !m_payload.contains(key)) return std::unexpected(missing_arg_text(key));
  const Json& value = m_payload.find(key).value();
  if (!value.is_string()) return std::unexpected(wrong_type_text(key, "a string", value));
  return value.get<std::string>();
}

// Three outcomes: an error for a wrong type, an empty optional for an absent or null argument, and
// the value. Callers have to test both layers before they dereference twice.
std::expected<std::optional<std::string>, std::string> Invocation::arg_opt_string(std::string_view key) const {
  const Json* value = arg_raw(key);
  if (!value) return std::nullopt;
  if (!value->is_string()) return std::unexpected(wrong_type_text(key, "a string", *value));
  return value->get<std::string>();
}

// Integers are accepted too and converted; beyond 2^53 the double may be a rounded value.
std::expected<std::optional<double>, std::string> Invocation::arg_opt_number(std::string_view key) const {
  const Json* value = arg_raw(key);
  if (!value) return std::nullopt;
  if (!value->is_number()) return std::unexpected(wrong_type_text(key, "f64", *value));
  return value->get<double>();
}

std::expected<std::optional<float>, std::string> Invocation::arg_opt_f32(std::string_view key) const {
  const Json* value = arg_raw(key);
  if (!value) return std::nullopt;
  if (!value->is_number()) return std::unexpected(wrong_type_text(key, "f32", *value));
  return to_float(value->get<double>());
}

// The JSON parser stores non-negative integers as unsigned, so 5 is returned while -1 gets the
// "invalid value" text. A number written 5.0 is floating point and is refused as a wrong type.
std::expected<std::optional<std::uint64_t>, std::string> Invocation::arg_opt_u64(std::string_view key) const {
  const Json* value = arg_raw(key);
  if (!value) return std::nullopt;
  if (value->is_number_unsigned()) return value->get<std::uint64_t>();
  if (value->is_number_integer()) {
    return std::unexpected("invalid args `" + std::string(key) + "` for command `" + m_command +
                           "`: invalid value: " + describe_json_value(*value) + ", expected u64");
  }
  return std::unexpected(wrong_type_text(key, "u64", *value));
}

std::expected<std::optional<bool>, std::string> Invocation::arg_opt_bool(std::string_view key) const {
  const Json* value = arg_raw(key);
  if (!value) return std::nullopt;
  if (!value->is_boolean()) return std::unexpected(wrong_type_text(key, "a boolean", *value));
  return value->get<bool>();
}

// Takes text that is already JSON and passes it on unchecked. The first reply wins; a later
// resolve or reject does nothing.
void Invocation::resolve_json(std::string json_text) {
  if (!m_responder) return;
  // The member is cleared before the call, so a reply attempted from inside the responder finds
  // nothing to answer.
  auto responder = std::exchange(m_responder, nullptr);
  responder(true, std::move(json_text));
}

void Invocation::resolve_string(std::string_view value) { resolve_json(dump_json(Json(std::string(value)))); }

void Invocation::resolve_number(double value) {
  // JSON has no notation for NaN or the infinities.
  if (!std::isfinite(value)) return resolve_null();
  resolve_json(dump_json(Json(value)));
}

// The error goes out as the plain string, not as JSON text, and uses up the responder just as a
// resolve does.
void Invocation::reject(std::string error) {
  if (!m_responder) return;
  auto responder = std::exchange(m_responder, nullptr);
  responder(false, std::move(error));
}

}  // namespace ws
