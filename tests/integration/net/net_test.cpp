// The SSO client against the platform stand-in over real TLS (run inside tools/sandbox/run).
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "control.hpp"
#include "shared_signin/net.hpp"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using shared_signin::NetErrorKind;

// The switch has no default, so compilers that check enum switches can warn about a kind without a
// name. The "?" equals none of the expected texts and would fail the comparison.
const char* kind_name(NetErrorKind kind) {
  switch (kind) {
    case NetErrorKind::Unauthorized: return "Unauthorized";
    case NetErrorKind::Network: return "Network";
    case NetErrorKind::BadResponse: return "BadResponse";
  }
  return "?";
}

// The outcome of a call as one comparable text: "ok" or the error kind.
template <typename T>
std::string outcome(const std::expected<T, NetErrorKind>& result) {
  return result ? "ok" : kind_name(result.error());
}

class Standin : public ::testing::Test {
 protected:
  void SetUp() override { standin::reset(); }
  static void answer(const std::string& path, int status, const std::string& body, json headers = json::object()) {
    standin::route({{"path", path}, {"status", status}, {"body", body}, {"headers", headers}});
  }
  shared_signin::HttpClient m_client = shared_signin::signin_http_client();
};

// The status is judged before the body: a complete reply under 401 is still Unauthorized, and so
// is a 403 whose body is not JSON. Other statuses outside 2xx count as Network, and only a 2xx
// with an unusable body is BadResponse.
TEST_F(Standin, RefreshMapsStatusesAndReplies) {
  struct Case {
    int status;
    std::string body;
    json headers;
    std::string expected;
  };
  const std::string good = R"({"token":"access-1","refreshToken":"refresh-1"})";
  const json as_json = {{"Content-Type", "application/json"}};
  // 1e400 is too large for a double, yet in a field the client does not need it must not spoil the
  // reply. The row after those two lacks the closing brace, which shows that such numbers do not
  // excuse broken JSON.
  const Case cases[] = {
      {200, good, as_json, "ok"},
      {201, good, json::object(), "ok"},  // any 2xx; the content type is not checked
      {200, R"({"token":"","refreshToken":"r","extra":1})", as_json, "ok"},
      {200, R"({"token":"a","refreshToken":"b","expires":1e400,"limits":[-1e999]})", as_json, "ok"},
      {200, R"({"token":"a","refreshToken":"b","expires":1e400)", as_json, "BadResponse"},
      {401, good, as_json, "Unauthorized"},
      {403, "not json at all", json::object(), "Unauthorized"},
      {400, good, as_json, "Network"},
      {404, good, as_json, "Network"},
      {500, good, as_json, "Network"},
      {302, good, {{"Location", "https://app.lumvo.ir/api/auth/elsewhere"}}, "Network"},
      {204, "", json::object(), "BadResponse"},
      {200, "", as_json, "BadResponse"},
      {200, "not json", as_json, "BadResponse"},
      {200, R"({"token":"a","refreshToken":"b"} trailing)", as_json, "BadResponse"},
      {200, R"(["token","refreshToken"])", as_json, "BadResponse"},
      {200, R"({"token":"a"})", as_json, "BadResponse"},
      {200, R"({"refreshToken":"b"})", as_json, "BadResponse"},
      {200, R"({"token":1,"refreshToken":"b"})", as_json, "BadResponse"},
      {200, R"({"token":"a","refreshToken":null})", as_json, "BadResponse"},
  };
  for (const auto& c : cases) {
    // The same path is routed again in each round, so the newest answer has to win over the
    // earlier ones.
    answer("/api/auth/refresh", c.status, c.body, c.headers);
    const auto result = shared_signin::refresh_session(m_client, "stored-refresh-token");
    EXPECT_EQ(outcome(result), c.expected) << "status " << c.status << " body " << c.body;
  }
  // The table compares only outcomes; this last call checks that each token lands in its own
  // field.
  answer("/api/auth/refresh", 200, good, as_json);
  const auto fresh = shared_signin::refresh_session(m_client, "x");
  ASSERT_TRUE(fresh);
  EXPECT_EQ(fresh->token, "access-1");
  EXPECT_EQ(fresh->refresh_token, "refresh-1");
}

TEST_F(Standin, RedirectIsNotFollowed) {
  answer("/api/sso/ticket", 302, "", {{"Location", "/api/sso/elsewhere"}});
  EXPECT_EQ(outcome(shared_signin::mint_ticket(m_client, "access")), "Network");
  const json seen = standin::requests();
  // One recorded request shows that the redirect target was not called. It is an ASSERT because
  // the next line reads element 0.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0]["path"], "/api/sso/ticket");
}

TEST_F(Standin, ClientSessionNeedsUserIdTokenAndRefreshToken) {
  struct Case {
    std::string body;
    std::string expected;
  };
  // The user id must be a non-empty string, while an empty token is accepted as long as it is
  // present and a string. The last row wraps a good reply in an array, which is refused.
  const Case cases[] = {
      {R"({"user":{"id":"u-1","name":"x"},"token":"t","refreshToken":"r"})", "ok"},
      {R"({"user":{"id":"u-1"},"token":"","refreshToken":"r"})", "ok"},
      {R"({"user":{"id":"u-1","quota":1e400},"token":"t","refreshToken":"r"})", "ok"},
      {R"({"user":{"id":7},"token":"t","refreshToken":"r"})", "BadResponse"},
      {R"({"user":{"id":""},"token":"t","refreshToken":"r"})", "BadResponse"},
      {R"({"user":{},"token":"t","refreshToken":"r"})", "BadResponse"},
      {R"({"user":"u-1","token":"t","refreshToken":"r"})", "BadResponse"},
      {R"({"token":"t","refreshToken":"r"})", "BadResponse"},
      {R"({"user":{"id":"u-1"},"refreshToken":"r"})", "BadResponse"},
      {R"({"user":{"id":"u-1"},"token":"t"})", "BadResponse"},
      {R"({"user":{"id":"u-1"},"token":"t","refreshToken":5})", "BadResponse"},
      {R"([{"user":{"id":"u-1"},"token":"t","refreshToken":"r"}])", "BadResponse"},
  };
  for (const auto& c : cases) {
    answer("/api/sso/client-session", 200, c.body);
    EXPECT_EQ(outcome(shared_signin::exchange_ticket(m_client, "ticket")), c.expected) << c.body;
  }
  answer("/api/sso/client-session", 200, R"({"user":{"id":"u-1"},"token":"t","refreshToken":"r"})");
  const auto grant = shared_signin::exchange_ticket(m_client, "ticket");
  ASSERT_TRUE(grant);
  EXPECT_EQ(grant->user_id, "u-1");
  EXPECT_EQ(grant->token, "t");
  EXPECT_EQ(grant->refresh_token, "r");
  // The empty body would be a BadResponse under 200; the 401 decides first.
  answer("/api/sso/client-session", 401, "");
  EXPECT_EQ(outcome(shared_signin::exchange_ticket(m_client, "ticket")), "Unauthorized");
}

TEST_F(Standin, TicketNeedsAtLeastSixteenBytes) {
  struct Case {
    std::string body;
    std::string expected;
  };
  // The limit lies between the 16 characters of the accepted ticket and the 15 of
  // "0123456789abcde". The 19-digit number is long enough but is not a string, so it fails too.
  const Case cases[] = {
      {R"({"ticket":"0123456789abcdef"})", "ok"},
      {R"({"ticket":"0123456789abcdef","ttl":-1E+400})", "ok"},
      {R"({"ticket":1e400})", "BadResponse"},
      {R"({"ticket":"0123456789abcde"})", "BadResponse"},
      {R"({"ticket":1234567890123456789})", "BadResponse"},
      {R"({"ticket":null})", "BadResponse"},
      {R"({})", "BadResponse"},
  };
  for (const auto& c : cases) {
    answer("/api/sso/ticket", 200, c.body);
    EXPECT_EQ(outcome(shared_signin::mint_ticket(m_client, "access")), c.expected) << c.body;
  }
  answer("/api/sso/ticket", 200, R"({"ticket":"0123456789abcdef"})");
  // value_or turns a failed call into an empty text, so it shows up as a mismatch instead of an
  // access to a missing value.
  EXPECT_EQ(shared_signin::mint_ticket(m_client, "access").value_or(""), "0123456789abcdef");
  answer("/api/sso/ticket", 403, R"({"ticket":"0123456789abcdef"})");
  EXPECT_EQ(outcome(shared_signin::mint_ticket(m_client, "access")), "Unauthorized");
}

TEST_F(Standin, RequestsCarryTheExactBodiesAndHeaders) {
  answer("/api/auth/refresh", 200, R"({"token":"a","refreshToken":"b"})");
  answer("/api/auth/logout", 200, "{}");
  answer("/api/sso/client-session", 200, R"({"user":{"id":"u"},"token":"t","refreshToken":"r"})");
  answer("/api/sso/ticket", 200, R"({"ticket":"0123456789abcdef"})");
  // The quotes in the token show that it is escaped as JSON and not just pasted into the body.
  ASSERT_TRUE(shared_signin::refresh_session(m_client, "refresh-\"quoted\"-token"));
  // This call reports no result, so only the recorded request below can prove that it was sent.
  shared_signin::logout_everywhere(m_client, "refresh-2");
  ASSERT_TRUE(shared_signin::exchange_ticket(m_client, "ticket-1"));
  ASSERT_TRUE(shared_signin::mint_ticket(m_client, "access\ttoken"));  // a tab is a valid header byte

  struct Expected {
    std::string path;
    std::string body;
    std::string authorization;  // empty: none
  };
  // The rows follow the order of the four calls above, because requests are recorded oldest first
  // and compared by index.
  const Expected expected[] = {
      {"/api/auth/refresh", R"({"refreshToken":"refresh-\"quoted\"-token"})", ""},
      {"/api/auth/logout", R"({"everywhere":true,"refreshToken":"refresh-2"})", ""},
      {"/api/sso/client-session", R"({"ticket":"ticket-1"})", ""},
      {"/api/sso/ticket", R"({"panel":"pirn-desktop"})", "Bearer access\ttoken"},
  };
  const json seen = standin::requests();
  // Rules out repeated or extra requests, and keeps the indexing in the loop within range.
  ASSERT_EQ(seen.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    const json& request = seen[i];
    const json& headers = request["headers"];
    EXPECT_EQ(request["host"], "app.lumvo.ir");
    EXPECT_EQ(request["port"], 443);
    EXPECT_EQ(request["method"], "POST");
    EXPECT_EQ(request["path"], expected[i].path);
    EXPECT_EQ(request["query"], "");
    EXPECT_EQ(request["body"], expected[i].body);
    EXPECT_EQ(headers.value("user-agent", ""), "LumvoDesktop-Signin/0.1.0");
    // A missing header reads as an empty text here and fails the comparison.
    EXPECT_EQ(headers.value("content-type", ""), "application/json");
    EXPECT_EQ(headers.value("accept", ""), "*/*");
    // HTTP clients may add "Expect: 100-continue" to a POST by themselves; none may go out here.
    EXPECT_FALSE(headers.contains("expect"));
    if (expected[i].authorization.empty()) {
      EXPECT_FALSE(headers.contains("authorization")) << expected[i].path;
    } else {
      // Comparing inside EXPECT_TRUE keeps the header value out of the failure text, where
      // EXPECT_EQ would print it.
      EXPECT_TRUE(headers.value("authorization", "") == expected[i].authorization) << "authorization on the ticket call";
    }
  }
}

TEST_F(Standin, AccessTokenThatIsNoHeaderValueSendsNothing) {
  answer("/api/sso/ticket", 200, R"({"ticket":"0123456789abcdef"})");
  // The token with a NUL byte needs its length of 7 spelled out, or the string would end after
  // "abc". "\x7f" stands in a literal of its own because d, e and f are hex digits and would be
  // read as part of the escape.
  const std::string tokens[] = {"abc\ndef", "abc\rdef", std::string("abc\0def", 7), "abc\x7f" "def", "\x01"};
  for (const auto& token : tokens) {
    EXPECT_EQ(outcome(shared_signin::mint_ticket(m_client, token)), "Network");
  }
  // The Network outcome alone could also come from a failed transfer; the empty list proves that
  // the tokens were refused before anything was sent.
  EXPECT_TRUE(standin::requests().empty());
}

TEST_F(Standin, LogoutIgnoresEveryAnswer) {
  for (const int status : {200, 401, 500}) {
    answer("/api/auth/logout", status, "whatever");
    shared_signin::logout_everywhere(m_client, "refresh");
  }
  // One request for each status: a refused or failed logout is not tried again.
  EXPECT_EQ(standin::requests().size(), 3u);
}

TEST_F(Standin, ServerThatNeverAnswersEndsByTheTimeout) {
  // No headers ever arrive here, so the outcome is Network; a body that stalls after the headers
  // gives BadResponse instead, as slow_reply_test.cpp checks.
  standin::route({{"path", "/api/auth/refresh"}, {"hang", true}});
  const auto start = std::chrono::steady_clock::now();
  const auto result = shared_signin::refresh_session(m_client, "refresh");
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(outcome(result), "Network");
  // The bounds surround the 8 s time-out, with a small allowance below it and one second above for
  // a busy machine.
  EXPECT_GE(took, 7900ms);
  EXPECT_LT(took, 9s);
}

}  // namespace
