/*
 * Pins down how text and addresses are turned into the session URL: percent-encoding byte by byte,
 * joining origin, ticket and next path, and cutting an address down to its path. The tables hold
 * input and exact output, so a change in escaping or slash handling shows as a differing string.
 */
#include <gtest/gtest.h>

#include <string>

#include "shared_signin/url.hpp"

namespace {

using shared_signin::path_of;
using shared_signin::percent_encode;
using shared_signin::session_url;

TEST(PercentEncode, KeepsUnreservedBytesAndEscapesTheRest) {
  struct Case {
    std::string text;
    std::string encoded;
  };
  // Escapes use upper-case hex, so '/' (0x2F) gives %2F. The NUL is added by count, because a
  // literal would end at it.
  const Case cases[] = {
      {"a b/c~", "a%20b%2Fc~"},
      {"AZaz09-._~", "AZaz09-._~"},
      {"?&=%+#", "%3F%26%3D%25%2B%23"},
      {"\xc3\xa9", "%C3%A9"},  // a two-byte character gives two escapes
      {std::string(1, '\0') + "\x7f\xff", "%00%7F%FF"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(percent_encode(c.text), c.encoded);
}

TEST(SessionUrl, JoinsOriginTicketAndNext) {
  EXPECT_EQ(shared_signin::signin_origin(), "https://app.lumvo.ir");
  EXPECT_EQ(session_url("t+1", "/app/x?y=1"),
            "https://app.lumvo.ir/api/sso/session?ticket=t%2B1&next=%2Fapp%2Fx%3Fy%3D1");
  EXPECT_EQ(session_url("", "/"), "https://app.lumvo.ir/api/sso/session?ticket=&next=%2F");
}

TEST(PathOf, KeepsPathQueryAndFragmentWithOneLeadingSlash) {
  struct Case {
    std::string address;
    std::string path;
  };
  const Case cases[] = {
      {"https://app.lumvo.ir/app/x?y=1#z", "/app/x?y=1#z"},
      {"https://app.lumvo.ir", "/"},
      {"https://app.lumvo.ir/", "/"},
      {"  https://app.lumvo.ir/p \n", "/p"},
      {"\xe2\x80\x83https://app.lumvo.ir/p\xc2\xa0", "/p"},  // Unicode white space
      {"https://app.lumvo.ir?q", "/?q"},
      {"https://app.lumvo.ir#top", "/#top"},
      {"//a", "/a"},
      {"////a//b", "/a//b"},
      {"//", "/"},
      {"https:////x", "/x"},
      {"app.lumvo.ir/p", "/p"},
      {"app.lumvo.ir", "/"},
      {"", "/"},
      {"?a=1", "/?a=1"},
      {"#top", "/#top"},
      {"https://h/a://b/c", "/a://b/c"},  // only the first "://" is dropped
      {"https://h?x=//y", "/?x=//y"},
  };
  for (const auto& c : cases) EXPECT_EQ(path_of(c.address), c.path) << "address: [" << c.address << "]";
}

}  // namespace
