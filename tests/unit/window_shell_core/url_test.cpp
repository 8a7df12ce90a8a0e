// URL parsing and normalisation: what the host checks and the start-address rule rely on.
#include <gtest/gtest.h>

#include "window_shell/url.hpp"

namespace {

struct ParseCase {
  const char* input;
  const char* serialized;  // nullptr: must not parse
  const char* host;        // nullptr: no host
};

const ParseCase kParseCases[] = {
    {"HTTPS://APP.LUMVO.IR", "https://app.lumvo.ir/", "app.lumvo.ir"},
    {"https://app.lumvo.ir:443/x", "https://app.lumvo.ir/x", "app.lumvo.ir"},
    {"http://a.example:80", "http://a.example/", "a.example"},
    {"wss://A.example:443", "wss://a.example/", "a.example"},
    {"ws://a.example:443", "ws://a.example:443/", "a.example"},
    {"https://a.example:8443/p?q=1#f", "https://a.example:8443/p?q=1#f", "a.example"},
    {"  \thttps://a.example/x \n", "https://a.example/x", "a.example"},
    {"https://a.example?q", "https://a.example/?q", "a.example"},
    {"https://a.example/b/../c", "https://a.example/c", "a.example"},
    {"https://user:pw@a.example/", "https://user:pw@a.example/", "a.example"},
    {"https://[::1]:8443/p", "https://[::1]:8443/p", "[::1]"},
    {"https://m\xc3\xbcnchen.de/", "https://xn--mnchen-3ya.de/", "xn--mnchen-3ya.de"},
    {"wsapp://localhost/index.html", "wsapp://localhost/index.html", "localhost"},
    // Read as the web view reads them, so that the checked host is the loaded one.
    {"https:app.lumvo.ir/x", "https://app.lumvo.ir/x", "app.lumvo.ir"},
    {"https:///x", "https://x/", "x"},
    {"https://evil.example\\@app.lumvo.ir/", "https://evil.example/@app.lumvo.ir/", "evil.example"},
    {"https://a.ex\tample/", "https://a.example/", "a.example"},
    {"mailto:x@example.org", "mailto:x@example.org", nullptr},
    {"data:text/html,<b>x</b>", "data:text/html,<b>x</b>", nullptr},
    {"file:///tmp/p", "file:///tmp/p", ""},
    // A "%" without two hex digits stays as typed, as the web view keeps it.
    {"https://app.lumvo.ir/app/quillnest/sale?off=50%", "https://app.lumvo.ir/app/quillnest/sale?off=50%", "app.lumvo.ir"},
    {"https://app.lumvo.ir/app/quillnest#/tag/100%", "https://app.lumvo.ir/app/quillnest#/tag/100%", "app.lumvo.ir"},
    {"https://a/%zz?q=%zz", "https://a/%zz?q=%zz", "a"},
    {"https://a%@b/", "https://a%@b/", "b"},
    // Hosts as the web view resolves them.
    {"https://%61pp.lumvo.ir/", "https://app.lumvo.ir/", "app.lumvo.ir"},
    {"https://app.lumvo.ir%2eevil.example/", "https://app.lumvo.ir.evil.example/", "app.lumvo.ir.evil.example"},
    {"https://APP.lumvo.ir./", "https://app.lumvo.ir./", "app.lumvo.ir."},
    {"https://app\xef\xbc\x8elumvo\xef\xbc\x8eir/", "https://app.lumvo.ir/", "app.lumvo.ir"},
    {"https://0x7f.1/", "https://127.0.0.1/", "127.0.0.1"},
    {"https://2130706433/", "https://127.0.0.1/", "127.0.0.1"},
    {"https://[0:0::1]/", "https://[::1]/", "[::1]"},
    {"https://app.lumvo.ir:0443/", "https://app.lumvo.ir/", "app.lumvo.ir"},
    {"https://a@b@c/", "https://a%40b@c/", "c"},
    {"https://a:b@c:d@e/", "https://a:b%40c%3Ad@e/", "e"},
    // Refused.
    {"https://", nullptr, nullptr},
    {"https://a b/", nullptr, nullptr},
    {"https://a%20b/", nullptr, nullptr},
    {"https://app.lumvo.ir%2f.evil/", nullptr, nullptr},
    {"https://256.0.0.1/", nullptr, nullptr},
    {"https://a:65536/", nullptr, nullptr},
    {"https://a:99999/", nullptr, nullptr},
    {"https://a:b:c/", nullptr, nullptr},
    {"https://[::1/", nullptr, nullptr},
    {"https://\xff/", nullptr, nullptr},
    {"/relative/path", nullptr, nullptr},
    {"//a.example/b", nullptr, nullptr},
    {"app.lumvo.ir", nullptr, nullptr},
    {"", nullptr, nullptr},
    {"   ", nullptr, nullptr},
};

TEST(Url, ParsesAndNormalisesTable) {
  for (const auto& c : kParseCases) {
    SCOPED_TRACE(c.input);
    auto url = ws::Url::parse(c.input);
    if (!c.serialized) {
      // The message is evaluated only when the check fails, which is when a URL exists to be
      // written out.
      EXPECT_FALSE(url.has_value()) << url->serialize();
      continue;
    }
    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(url->serialize(), c.serialized);
    if (c.host) {
      ASSERT_TRUE(url->host().has_value());
      // Compared apart from the serialized text, since callers that check the host read it from
      // here.
      EXPECT_EQ(*url->host(), c.host);
    } else {
      EXPECT_FALSE(url->host().has_value());
    }
  }
}

TEST(Url, ANulInsideIsNoAddress) {
  using namespace std::string_literals;
  // The s suffix keeps the full length of each literal. As a plain C string the first would end
  // before its NUL and parse as a valid address. The four inputs put the NUL in the path, the
  // host, the query and the scheme.
  for (const std::string& input : {"https://app.lumvo.ir/x\0@other.example/"s, "https://app.lumvo.ir\0.other.example/"s,
                                   "https://a.example/?q=\0x"s, "https\0://a.example/"s}) {
    // Prints the NUL as an escape, so the trace shows the whole input.
    SCOPED_TRACE(testing::PrintToString(input));
    auto url = ws::Url::parse(input);
    EXPECT_FALSE(url.has_value()) << url->serialize();
  }
  // At either end it is one of the controls that are stripped, as elsewhere.
  auto url = ws::Url::parse("\0https://a.example/x\0"s);
  ASSERT_TRUE(url.has_value());
  EXPECT_EQ(url->serialize(), "https://a.example/x");
}

// port is empty both when none was given and when the given one is the default. origin is the text
// "null" for addresses that have no origin of their own.
struct PartsCase {
  const char* input;
  const char* scheme;
  std::optional<int> port;
  const char* path;
  const char* origin;
};

// Port 443 disappears from the https address but stays in the http one, both in port and in
// origin. The wsapp scheme keeps a real origin, unlike file and mailto, and the path of "mailto:x"
// has no leading slash.
const PartsCase kPartsCases[] = {
    {"https://a.example", "https", std::nullopt, "/", "https://a.example"},
    {"HTTPS://A.example:443/", "https", std::nullopt, "/", "https://a.example"},
    {"https://a.example:8443/x", "https", 8443, "/x", "https://a.example:8443"},
    {"http://a.example:443/", "http", 443, "/", "http://a.example:443"},
    {"wsapp://localhost/index.html", "wsapp", std::nullopt, "/index.html", "wsapp://localhost"},
    {"mailto:x", "mailto", std::nullopt, "x", "null"},
    {"file:///p", "file", std::nullopt, "/p", "null"},
};

TEST(Url, SchemePortPathAndOriginTable) {
  for (const auto& c : kPartsCases) {
    SCOPED_TRACE(c.input);
    auto url = ws::Url::parse(c.input);
    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(url->scheme(), c.scheme);
    EXPECT_EQ(url->port(), c.port);
    EXPECT_EQ(url->path(), c.path);
    EXPECT_EQ(url->origin(), c.origin);
  }
}

TEST(Url, KeepsQueryFragmentAndUserinfoApart) {
  auto url = ws::Url::parse("https://me@a.example/p?a=1&b=%20#frag");
  ASSERT_TRUE(url.has_value());
  EXPECT_EQ(url->userinfo(), "me");
  // The parts come without their "?" and "#", and "%20" is left encoded.
  EXPECT_EQ(url->query(), "a=1&b=%20");
  EXPECT_EQ(url->fragment(), "frag");
  auto bare = ws::Url::parse("https://a.example/");
  ASSERT_TRUE(bare.has_value());
  EXPECT_FALSE(bare->query().has_value());
  EXPECT_FALSE(bare->fragment().has_value());
  // Present but empty is not the same as absent: here both parts hold "", while the address above
  // has neither. Without that difference the trailing "?#" could not be written back.
  auto empty = ws::Url::parse("https://a.example/?#");
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(empty->query(), "");
  EXPECT_EQ(empty->fragment(), "");
  EXPECT_EQ(empty->serialize(), "https://a.example/?#");
}

TEST(Url, SerializedFormParsesToItself) {
  for (const auto& c : kParseCases) {
    // Refused inputs have no serialized form to try.
    if (!c.serialized) continue;
    SCOPED_TRACE(c.input);
    auto again = ws::Url::parse(c.serialized);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->serialize(), c.serialized);
  }
}

}  // namespace
