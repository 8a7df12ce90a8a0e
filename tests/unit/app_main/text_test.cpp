/*
 * Runs the text helpers and the page permission rule over fixed inputs and compares the results.
 * The functions are called directly and share no state, so a new case is just another row or
 * expectation. Many inputs lie outside ASCII, where counting or comparing bytes would give wrong
 * answers.
 */
#include <gtest/gtest.h>

#include "main/permissions.hpp"
#include "main/text.hpp"

namespace quillnest {
namespace {

TEST(Text, TrimUnicodeWhiteSpace) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", ""},
      {"  a b  ", "a b"},
      {"\t\n\v\f\r a \r\n", "a"},
      {"\u00a0\u2003a\u3000\u2028", "a"},
      {"\u0085x\u205f", "x"},
      {"\u200bx", "\u200bx"},  // zero-width space is no white space
      {"ب ", "ب"},
      {"   ", ""},
  };
  for (auto [text, trimmed] : cases) {
    SCOPED_TRACE(std::string(text));
    EXPECT_EQ(trim_whitespace(text), trimmed);
  }
}

TEST(Text, CutCountsCodePoints) {
  EXPECT_EQ(cut_code_points("abc", 2), "ab");
  EXPECT_EQ(cut_code_points("abc", 5), "abc");
  EXPECT_EQ(cut_code_points("بپت", 2), "بپ");
  // The emoji is four bytes in UTF-8 but one code point, so a cut at 1 keeps it whole.
  EXPECT_EQ(cut_code_points("\U0001F600x", 1), "\U0001F600");
  EXPECT_EQ(cut_code_points("ab", 0), "");
}

TEST(Text, LowerCasing) {
  EXPECT_EQ(ascii_lower("AbÉ"), "abÉ");
  EXPECT_EQ(unicode_lower("AbÉΩ"), "abéω");
  // One code point becomes two here, so the result can be longer than the input.
  EXPECT_EQ(unicode_lower("İ"), "i\u0307");
}

TEST(PermissionRule, OnlyTheTopPageHostCounts) {
  const std::optional<std::string> panel = "app.lumvo.ir";
  struct Case {
    const char* uri;
    std::optional<std::string> allowed;
    bool allow;
  };
  // The host must match as a whole, ignoring case: subdomains, longer names and a match in the
  // query are refused. Without an allowed host nothing passes.
  const Case cases[] = {
      {"https://app.lumvo.ir/app/quillnest", panel, true},
      {"http://app.lumvo.ir:8080/x", panel, true},  // scheme and port play no part
      {"https://APP.lumvo.ir/", panel, true},
      {"https://x.lumvo.ir/", panel, false},
      {"https://app.lumvo.ir.other.example/", panel, false},
      {"https://evil.example/?app.lumvo.ir", panel, false},
      {"about:blank", panel, false},
      {"not a url", panel, false},
      {nullptr, panel, false},
      {"https://app.lumvo.ir/", std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uri ? c.uri : "(none)");
    EXPECT_EQ(page_on_allowed_host(c.uri, c.allowed), c.allow);
  }
}

}  // namespace
}  // namespace quillnest
