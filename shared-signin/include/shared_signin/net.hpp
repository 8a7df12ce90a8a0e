// The SSO client: the platform's sign-in endpoints over HTTPS (TLS always verified).
#pragma once

#include <chrono>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "shared_signin/url.hpp"

namespace shared_signin {

enum class NetErrorKind { Unauthorized = 0, Network = 1, BadResponse = 2 };

struct SessionGrant {
  std::string user_id;
  std::string token;
  std::string refresh_token;
};

struct RefreshGrant {
  std::string token;
  std::string refresh_token;
};

struct HttpResponse {
  long status = 0;
  std::string body;
  bool body_complete = true;  // false when the body did not arrive in time
};

// Blocking client: connect 4 s; 8 s for connect, send, status and headers; then up to 8 s more
// for the body; user agent "LumvoDesktop-Signin/0.1.0"; TLS verified; redirects not followed.
class HttpClient {
 public:
  HttpClient();
  ~HttpClient();
  HttpClient(HttpClient&&) noexcept;
  HttpClient& operator=(HttpClient&&) noexcept;
  // POST origin+path with the compact JSON body; bearer is sent as "Authorization: Bearer …"
  // and never shown in diagnostics. Network when it cannot be sent or built (a bearer holding a
  // control character other than tab) or no status and headers came in time. The body of a
  // non-2xx answer is not read.
  std::expected<HttpResponse, NetErrorKind> post_json(std::string_view path, const std::string& json_body,
                                                      const std::string* bearer = nullptr) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

HttpClient signin_http_client();

std::expected<nlohmann::json, NetErrorKind> read_json_response(const HttpResponse& response);
std::expected<RefreshGrant, NetErrorKind> refresh_session(const HttpClient& client, const std::string& refresh_token);
void logout_everywhere(const HttpClient& client, const std::string& refresh_token);  // reply ignored
std::expected<SessionGrant, NetErrorKind> exchange_ticket(const HttpClient& client, const std::string& ticket);
std::expected<std::string, NetErrorKind> mint_ticket(const HttpClient& client, const std::string& access_token);

}  // namespace shared_signin
