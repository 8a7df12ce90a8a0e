// Reading a platform reply's body: any JSON value, whatever numbers it holds.
#include <gtest/gtest.h>

#include <expected>
#include <limits>
#include <string>

#include "shared_signin/net.hpp"

namespace {

using nlohmann::json;
using shared_signin::HttpResponse;
using shared_signin::NetErrorKind;
using shared_signin::read_json_response;

// Each body goes in under status 200, so within these tests the outcome turns on the text alone.
std::expected<json, NetErrorKind> read_body(const std::string& body) { return read_json_response({200, body, true}); }

TEST(ReplyReader, TakesEveryJsonNumberAndKeepsTheRestAsSent) {
  struct Case {
    std::string body;
    json expected;
  };
  // A number beyond the range of double is expected as the largest finite double with its sign
  // kept: -1E+400 gives -most. One too close to zero, 1e-400, gives 0.0.
  const double most = std::numeric_limits<double>::max();
  const Case cases[] = {
      {R"({"token":"a","refreshToken":"b","exp":1e400})", {{"token", "a"}, {"refreshToken", "b"}, {"exp", most}}},
      {"1e400", most},
      {"-1E+400", -most},
      {"[" + std::string(400, '9') + ",-" + std::string(400, '9') + ".5,1e-400,7]", {most, -most, 0.0, 7}},
      {R"({"a":{"b":[1e99999]},"ticket":"t"})", {{"a", {{"b", {most}}}}, {"ticket", "t"}}},
      // Number text inside strings, around escaped quotes, is no number.
      {R"({"s":"1e400","q":"\"1e400\\","k":1})", {{"s", "1e400"}, {"q", "\"1e400\\"}, {"k", 1}}},
      {R"({"1e400":-1e400})", {{"1e400", -most}}},
  };
  for (const auto& c : cases) {
    const auto value = read_body(c.body);
    ASSERT_TRUE(value) << c.body.substr(0, 80);
    // The body is cut to 80 bytes in messages because one case is over 800 characters long.
    EXPECT_EQ(*value, c.expected) << c.body.substr(0, 80);
  }
}

TEST(ReplyReader, RefusesWhatIsNoJsonText) {
  // A number out of range must not excuse bad grammar around it. The byte order mark is a literal
  // of its own, since \xBF followed by 1e400 would be read as one longer hex escape. The length 6
  // keeps the trailing NUL in the string.
  const std::string bodies[] = {
      "1e400x", "1e400e5", "1e400.5", "1.e400", "-e400", "01e400", "[1e400,]", R"({"a":1e400)", R"("1e400)",
      "\xEF\xBB\xBF" "1e400", std::string("1e400\0", 6), "",
  };
  for (const auto& body : bodies) {
    const auto value = read_body(body);
    ASSERT_FALSE(value) << body;
    EXPECT_EQ(value.error(), NetErrorKind::BadResponse) << body;
  }
}

}  // namespace
