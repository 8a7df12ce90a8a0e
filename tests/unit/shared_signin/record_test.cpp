/*
 * Tests the shared sign-in record from its creation to its JSON text and back. new_shared_record
 * checks the user id and the token and stamps the time, shared_record_to_json writes the compact
 * form, and parse_shared_record must return an equal record or nothing. The reader is the strict
 * side: its table lists the forms it accepts, an object or an array, and many near misses that
 * have to give no record. The writer's exact text is pinned as well, since the order of its
 * members is part of the expected result.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "shared_signin/marker.hpp"
#include "shared_signin/record.hpp"

namespace {

using shared_signin::is_token68;
using shared_signin::new_shared_record;
using shared_signin::parse_shared_record;
using shared_signin::shared_record_to_json;
using shared_signin::SharedRecord;

// Exactly the shortest token length accepted, so cutting one character is enough to make it
// invalid.
const std::string TOKEN = "abcdefghijklmnop";  // 16 bytes

// A user id has 1 to 64 characters out of ASCII letters, digits, "-" and "_"; a token has 16 to
// 4096 out of the token68 set. Both ends of each range are tried together with the first length
// beyond them. The tokens with a bad character are longer than 16 bytes, so the character alone
// causes the refusal.
TEST(NewSharedRecord, AppliesTheFieldRules) {
  struct Case {
    std::string user_id;
    std::string token;
    bool accepted;
  };
  const Case cases[] = {
      {"u1", TOKEN, true},
      {std::string(64, 'a'), TOKEN, true},
      {"A-z_9", TOKEN, true},
      {"", TOKEN, false},
      {std::string(65, 'a'), TOKEN, false},
      {"a.b", TOKEN, false},
      {"a b", TOKEN, false},
      {"\xc3\xa9t\xc3\xa9", TOKEN, false},  // a non-ASCII letter
      {"u1", std::string(16, 'x'), true},
      {"u1", std::string(4096, 'x'), true},
      {"u1", std::string(15, 'x'), false},
      {"u1", std::string(4097, 'x'), false},
      {"u1", "abcdefgh=ijklmnop", true},  // "=" anywhere
      {"u1", "AZaz09-._~+/=abcd", true},
      {"u1", "abcdefgh ijklmnop", false},
      {"u1", "abcdefgh%ijklmnop", false},
      {"u1", "abcdefgh,ijklmnop", false},
      {"u1", "abcdefgh\xc3\xa9ijklmnop", false},
  };
  for (const auto& c : cases) {
    const auto record = new_shared_record(c.user_id, c.token);
    // Prints the token's length and not its text, which can be 4097 characters long.
    EXPECT_EQ(record.has_value(), c.accepted) << "user [" << c.user_id << "] token length " << c.token.size();
  }
}

TEST(NewSharedRecord, CopiesTheTextsAndStampsNow) {
  // Readings before and after the call enclose the stamp, so the test needs no fixed clock.
  const auto before = shared_signin::now_millis();
  const auto record = new_shared_record("user-7", TOKEN);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->v, 1);
  EXPECT_EQ(record->user_id, "user-7");
  EXPECT_EQ(record->refresh_token, TOKEN);
  EXPECT_GE(record->updated_at, before);
  EXPECT_LE(record->updated_at, shared_signin::now_millis());
}

// is_token68 looks at characters only: the empty text passes here, while new_shared_record adds
// the length limits. "=" is allowed in any place, even with nothing before it.
TEST(IsToken68, AllowsExactlyTheSet) {
  EXPECT_TRUE(is_token68(""));
  EXPECT_TRUE(is_token68("=="));
  for (int byte = 0; byte < 256; ++byte) {
    // Bytes from 128 up turn negative where char is signed; they lie outside the three ranges
    // either way, so the expected value is false on each platform.
    const char c = static_cast<char>(byte);
    const bool expected = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                          std::string_view("-._~+/=").find(c) != std::string_view::npos;
    // Built with a length, so byte 0 is tested as a text of one NUL and not as an empty text,
    // which would be accepted.
    EXPECT_EQ(is_token68(std::string(1, c)), expected) << "byte " << byte;
  }
}

// The text is compared byte by byte: no spaces, members in the order v, user_id, refresh_token,
// updated_at. The "/" in the token must stay unescaped and a negative stamp must be written as a
// plain number.
TEST(SharedRecordJson, IsCompactInMemberOrder) {
  const SharedRecord record{1, "u1", "abc=def/ghi+jkl~", 1717171717171};
  EXPECT_EQ(shared_record_to_json(record),
            R"({"v":1,"user_id":"u1","refresh_token":"abc=def/ghi+jkl~","updated_at":1717171717171})");
  const SharedRecord negative{1, "u1", TOKEN, -5};
  EXPECT_EQ(shared_record_to_json(negative),
            R"({"v":1,"user_id":"u1","refresh_token":"abcdefghijklmnop","updated_at":-5})");
}

// Uses the outer limits on purpose: the longest user id and token, and both ends of the 64-bit
// stamp, which would lose digits if they passed through a double.
TEST(SharedRecordJson, RoundTripsThroughTheReader) {
  const SharedRecord records[] = {
      {1, std::string(64, 'z'), std::string(4096, '='), INT64_MAX},
      {1, "a", TOKEN, INT64_MIN},
      {1, "user_1-x", "AZaz09-._~+/=abc", 0},
  };
  for (const auto& record : records) {
    EXPECT_EQ(parse_shared_record(shared_record_to_json(record)), record);
  }
  const auto fresh = new_shared_record("u", TOKEN);
  // Needed before the comparison below, because two empty optionals are equal and a refused record
  // would otherwise look like a successful round trip.
  ASSERT_TRUE(fresh);
  EXPECT_EQ(parse_shared_record(shared_record_to_json(*fresh)), fresh);
}

struct ReadCase {
  const char* what;
  std::string text;
  // Serves as the verdict too: a value means that the text is accepted with this stamp. 0 is
  // therefore an accepted record, as in the cases that leave updated_at out.
  std::optional<std::int64_t> updated_at;  // nullopt: no record
};

class SharedRecordReader : public ::testing::TestWithParam<ReadCase> {};

// Accepted cases all carry the same user id and token, so only the stamp varies and the table
// needs no further columns.
TEST_P(SharedRecordReader, AcceptsOnlyValidForms) {
  const ReadCase& c = GetParam();
  const auto record = parse_shared_record(c.text);
  // Has to stop the test on a mismatch: if a record came back where none was expected, the block
  // below would read an empty updated_at.
  ASSERT_EQ(record.has_value(), c.updated_at.has_value()) << c.what;
  if (record) {
    EXPECT_EQ(record->v, 1) << c.what;
    EXPECT_EQ(record->user_id, "u1") << c.what;
    EXPECT_EQ(record->refresh_token, TOKEN) << c.what;
    EXPECT_EQ(record->updated_at, *c.updated_at) << c.what;
  }
}

// TOKEN in its JSON quotes. Being a std::string, it also lets the cases join literals with +,
// which two bare literals cannot do.
const std::string T = "\"abcdefghijklmnop\"";

// Members the reader knows may occur once, unknown ones repeatedly. A skipped number may exceed
// the double range if its syntax is right: 1e400 passes, 1.e400 does not; in v or updated_at it is
// refused. v must be the integer 1 before any narrowing, as 257 and -255 both become 1 when cut to
// 8 bits. updated_at may be absent, which gives 0, but not null. Arrays hold three or four items
// in the order v, user id, token, stamp. After the value only JSON white space may follow, so a
// form feed or a NUL is refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, SharedRecordReader,
    ::testing::Values(
        ReadCase{"canonical", R"({"v":1,"user_id":"u1","refresh_token":)" + T + R"(,"updated_at":5})", 5},
        ReadCase{"any member order", R"({"updated_at":6,"refresh_token":)" + T + R"(,"user_id":"u1","v":1})", 6},
        ReadCase{"extra member skipped", R"({"x":{"v":2,"deep":[1,2]},"v":1,"user_id":"u1","refresh_token":)" + T + "}", 0},
        ReadCase{"extra member given twice", R"({"x":1,"x":null,"v":1,"user_id":"u1","refresh_token":)" + T + "}", 0},
        ReadCase{"skipped member beyond the double range", R"({"x":1e400,"v":1,"user_id":"u1","refresh_token":)" + T + R"(,"updated_at":8})", 8},
        ReadCase{"skipped members hold any number", R"({"x":[-1e400,1E+99999,0.5e-99999],"y":{"z":)" + std::string(400, '9') + R"(},"v":1,"user_id":"u1","refresh_token":)" + T + "}", 0},
        ReadCase{"no updated_at", R"({"v":1,"user_id":"u1","refresh_token":)" + T + "}", 0},
        ReadCase{"white space around", " \t\r\n{ \"v\" : 1 , \"user_id\":\"u1\",\"refresh_token\":" + T + " }\n ", 0},
        ReadCase{"escaped token", R"({"v":1,"user_id":"u\u0031","refresh_token":"abcdefgh\u0069jklmnop"})", 0},
        ReadCase{"escaped key", R"({"\u0076":1,"user_id":"u1","refresh_token":)" + T + "}", 0},
        ReadCase{"negative stamp", R"({"v":1,"user_id":"u1","refresh_token":)" + T + R"(,"updated_at":-9223372036854775808})", INT64_MIN},
        ReadCase{"largest stamp", R"({"v":1,"user_id":"u1","refresh_token":)" + T + R"(,"updated_at":9223372036854775807})", INT64_MAX},
        ReadCase{"array of three", R"([1,"u1",)" + T + "]", 0},
        ReadCase{"array of four", R"([1,"u1",)" + T + ",77]", 77},
        ReadCase{"updated_at null", R"({"v":1,"user_id":"u1","refresh_token":)" + T + R"(,"updated_at":null})", std::nullopt},
        ReadCase{"updated_at fraction", R"({"v":1,"user_id":"u1","refresh_token":)" + T + R"(,"updated_at":1.5})", std::nullopt},
        ReadCase{"updated_at exponent", R"({"v":1,"user_id":"u1","refresh_token":)" + T + R"(,"updated_at":1e3})", std::nullopt},
        ReadCase{"updated_at text", R"({"v":1,"user_id":"u1","refresh_token":)" + T + R"(,"updated_at":"5"})", std::nullopt},
        ReadCase{"updated_at above i64", R"({"v":1,"user_id":"u1","refresh_token":)" + T + R"(,"updated_at":9223372036854775808})", std::nullopt},
        ReadCase{"updated_at below i64", R"({"v":1,"user_id":"u1","refresh_token":)" + T + R"(,"updated_at":-9223372036854775809})", std::nullopt},
        ReadCase{"updated_at beyond the double range", R"({"v":1,"user_id":"u1","refresh_token":)" + T + R"(,"updated_at":1e400})", std::nullopt},
        ReadCase{"v beyond the double range", R"({"v":1e400,"user_id":"u1","refresh_token":)" + T + "}", std::nullopt},
        ReadCase{"array stamp beyond the double range", R"([1,"u1",)" + T + "," + std::string(400, '9') + "]", std::nullopt},
        ReadCase{"a number beyond the double range", "1e400", std::nullopt},
        ReadCase{"malformed number in a skipped member", R"({"x":1.e400,"v":1,"user_id":"u1","refresh_token":)" + T + "}", std::nullopt},
        ReadCase{"exponent after a number beyond the double range", R"({"x":1e400e5,"v":1,"user_id":"u1","refresh_token":)" + T + "}", std::nullopt},
        ReadCase{"letter after a number beyond the double range", R"({"x":-1e400x,"v":1,"user_id":"u1","refresh_token":)" + T + "}", std::nullopt},
        ReadCase{"v 2", R"({"v":2,"user_id":"u1","refresh_token":)" + T + "}", std::nullopt},
        ReadCase{"v 0", R"({"v":0,"user_id":"u1","refresh_token":)" + T + "}", std::nullopt},
        ReadCase{"v 257 (would wrap to 1)", R"({"v":257,"user_id":"u1","refresh_token":)" + T + "}", std::nullopt},
        ReadCase{"v -255", R"({"v":-255,"user_id":"u1","refresh_token":)" + T + "}", std::nullopt},
        ReadCase{"v as text", R"({"v":"1","user_id":"u1","refresh_token":)" + T + "}", std::nullopt},
        ReadCase{"v as 1.0", R"({"v":1.0,"user_id":"u1","refresh_token":)" + T + "}", std::nullopt},
        ReadCase{"v as true", R"({"v":true,"user_id":"u1","refresh_token":)" + T + "}", std::nullopt},
        ReadCase{"v missing", R"({"user_id":"u1","refresh_token":)" + T + "}", std::nullopt},
        ReadCase{"user_id missing", R"({"v":1,"refresh_token":)" + T + "}", std::nullopt},
        ReadCase{"refresh_token missing", R"({"v":1,"user_id":"u1"})", std::nullopt},
        ReadCase{"v twice", R"({"v":1,"v":1,"user_id":"u1","refresh_token":)" + T + "}", std::nullopt},
        ReadCase{"token twice, last valid", R"({"v":1,"user_id":"u1","refresh_token":"bad","refresh_token":)" + T + "}", std::nullopt},
        ReadCase{"updated_at twice", R"({"v":1,"user_id":"u1","refresh_token":)" + T + R"(,"updated_at":1,"updated_at":2})", std::nullopt},
        ReadCase{"user id as number", R"({"v":1,"user_id":1,"refresh_token":)" + T + "}", std::nullopt},
        ReadCase{"user id breaks the rule", R"({"v":1,"user_id":"u.1","refresh_token":)" + T + "}", std::nullopt},
        ReadCase{"token too short", R"({"v":1,"user_id":"u1","refresh_token":"abcdefghijklmno"})", std::nullopt},
        ReadCase{"token escape decodes to a space", R"({"v":1,"user_id":"u1","refresh_token":"abcdefgh\u0020ijklmnop"})", std::nullopt},
        ReadCase{"array of two", R"([1,"u1"])", std::nullopt},
        ReadCase{"array of five", R"([1,"u1",)" + T + ",7,8]", std::nullopt},
        ReadCase{"array with null stamp", R"([1,"u1",)" + T + ",null]", std::nullopt},
        ReadCase{"array with v 2", R"([2,"u1",)" + T + "]", std::nullopt},
        ReadCase{"second value after", R"({"v":1,"user_id":"u1","refresh_token":)" + T + "} {}", std::nullopt},
        ReadCase{"trailing character", R"({"v":1,"user_id":"u1","refresh_token":)" + T + "}x", std::nullopt},
        ReadCase{"trailing NUL", std::string(R"({"v":1,"user_id":"u1","refresh_token":)") + T + "}" + std::string(1, '\0'), std::nullopt},
        ReadCase{"trailing form feed", R"({"v":1,"user_id":"u1","refresh_token":)" + T + "}\f", std::nullopt},
        ReadCase{"byte-order mark", "\xEF\xBB\xBF" R"({"v":1,"user_id":"u1","refresh_token":)" + T + "}", std::nullopt},
        ReadCase{"a string", T, std::nullopt},
        ReadCase{"a number", "1", std::nullopt},
        ReadCase{"null", "null", std::nullopt},
        ReadCase{"empty", "", std::nullopt},
        ReadCase{"truncated", R"({"v":1,"user_id":"u1","refresh_token":)" + T, std::nullopt},
        ReadCase{"not UTF-8 inside a string", "{\"v\":1,\"user_id\":\"u1\",\"refresh_token\":\"abcdefghijklmnop\",\"x\":\"\xff\"}", std::nullopt}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

}  // namespace
