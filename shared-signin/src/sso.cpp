/*
 * Makes the sign-in service's calls: refresh, logout, ticket exchange and ticket minting. Each
 * builds a small JSON body and passes it to call, which posts it through the HttpClient and lets
 * read_json_response sort the outcome into parsed JSON or an error kind. The calls that return
 * something then pick out their members, and one that is missing or of the wrong type makes the
 * whole reply a BadResponse.
 */
#include "shared_signin/net.hpp"

#include "json_text.hpp"

namespace shared_signin {

namespace {

using nlohmann::json;

// Invalid UTF-8 in a token or ticket is replaced in the output instead of raising an exception.
std::string compact(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

// The member as a string, or nullptr when the value is not an object, lacks it or has another type.
const std::string* string_member(const json& value, const char* key) {
  if (!value.is_object()) return nullptr;
  const auto found = value.find(key);
  if (found == value.end() || !found->is_string()) return nullptr;
  // Points into value, so it is valid only while that JSON lives unchanged; callers copy the
  // string before their reply goes away.
  return found->get_ptr<const std::string*>();
}

std::expected<json, NetErrorKind> call(const HttpClient& client, std::string_view path, const json& body,
                                       const std::string* bearer = nullptr) {
  auto response = client.post_json(path, compact(body), bearer);
  if (!response) return std::unexpected(response.error());
  return read_json_response(*response);
}

}  // namespace

std::expected<json, NetErrorKind> read_json_response(const HttpResponse& response) {
  // Told apart from other refusals so that a caller can distinguish rejected credentials from a
  // failed connection or a server error.
  if (response.status == 401 || response.status == 403) return std::unexpected(NetErrorKind::Unauthorized);
  if (response.status < 200 || response.status > 299) return std::unexpected(NetErrorKind::Network);
  // Checked before parsing, because a cut-off body can still be valid JSON: 12 may be the start of
  // 123.
  if (!response.body_complete) return std::unexpected(NetErrorKind::BadResponse);
  json value = detail::parse_json_text(response.body);
  if (value.is_discarded()) return std::unexpected(NetErrorKind::BadResponse);
  return value;
}

std::expected<RefreshGrant, NetErrorKind> refresh_session(const HttpClient& client, const std::string& refresh_token) {
  auto reply = call(client, "/api/auth/refresh", json{{"refreshToken", refresh_token}});
  if (!reply) return std::unexpected(reply.error());
  const std::string* token = string_member(*reply, "token");
  const std::string* refresh = string_member(*reply, "refreshToken");
  if (token == nullptr || refresh == nullptr) return std::unexpected(NetErrorKind::BadResponse);
  return RefreshGrant{*token, *refresh};
}

// Best effort: the outcome is dropped, so a caller cannot tell whether the server was reached.
void logout_everywhere(const HttpClient& client, const std::string& refresh_token) {
  (void)call(client, "/api/auth/logout", json{{"everywhere", true}, {"refreshToken", refresh_token}});
}

std::expected<SessionGrant, NetErrorKind> exchange_ticket(const HttpClient& client, const std::string& ticket) {
  auto reply = call(client, "/api/sso/client-session", json{{"ticket", ticket}});
  if (!reply) return std::unexpected(reply.error());
  // The contains test comes first because operator[] on a mutable object would insert a null
  // "user".
  const json* user = reply->is_object() && reply->contains("user") ? &(*reply)["user"] : nullptr;
  const std::string* id = user != nullptr ? string_member(*user, "id") : nullptr;
  const std::string* token = string_member(*reply, "token");
  const std::string* refresh = string_member(*reply, "refreshToken");
  // An empty id is refused like a missing one.
  if (id == nullptr || id->empty() || token == nullptr || refresh == nullptr) {
    return std::unexpected(NetErrorKind::BadResponse);
  }
  return SessionGrant{*id, *token, *refresh};
}

std::expected<std::string, NetErrorKind> mint_ticket(const HttpClient& client, const std::string& access_token) {
  auto reply = call(client, "/api/sso/ticket", json{{"panel", "pirn-desktop"}}, &access_token);
  if (!reply) return std::unexpected(reply.error());
  const std::string* ticket = string_member(*reply, "ticket");
  // A ticket of 15 bytes is refused, one of 16 passes.
  if (ticket == nullptr || ticket->size() < 16) return std::unexpected(NetErrorKind::BadResponse);
  return *ticket;
}

}  // namespace shared_signin
