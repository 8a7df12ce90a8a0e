// The invoke key and the page-API bundle it is put into.
#include <gtest/gtest.h>

#include <set>

#include "channel.hpp"
#include "window_shell/context.hpp"

namespace {

// Each hex digit carries four bits, so the 32 digits checked here make 128 bits. The set drops
// repeats, so it reaches 64 entries after 64 rounds when no two keys were equal.
TEST(InvokeKey, Is128RandomBitsAsLowerHexAndDiffersEachTime) {
  std::set<std::string> seen;
  for (int i = 0; i < 64; ++i) {
    const std::string key = ws::make_invoke_key();
    // Stops the test at once on a wrong length, since the later checks would say little about such
    // a key.
    ASSERT_EQ(key.size(), 32u);
    EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos) << key;
    seen.insert(key);
  }
  EXPECT_EQ(seen.size(), 64u);
}

TEST(InvokeKey, ReplacesEveryPlaceholderAndNothingElse) {
  const std::string key = "0123456789abcdef0123456789abcdef";
  EXPECT_EQ(ws::substitute_invoke_key("a\"__WS_INVOKE_KEY__\"b__WS_INVOKE_KEY__", key), "a\"" + key + "\"b" + key);
  // This text lacks the placeholder's last underscore, so a partial match has to stay as it is.
  EXPECT_EQ(ws::substitute_invoke_key("no key here __WS_INVOKE_KEY_", key), "no key here __WS_INVOKE_KEY_");
  EXPECT_EQ(ws::substitute_invoke_key("", key), "");
}

TEST(InvokeKey, ComparesWholeTexts) {
  EXPECT_TRUE(ws::key_equals("abc", "abc"));
  EXPECT_FALSE(ws::key_equals("abc", "abd"));
  EXPECT_FALSE(ws::key_equals("abc", "ab"));
  EXPECT_FALSE(ws::key_equals("", "a"));
}

TEST(PageApiBundle, IsTheEmbeddedScriptWithOnePlaceForTheKey) {
  const std::string& bundle = ws::page_api_bundle();
  EXPECT_NE(bundle.find("__WINDOW_SHELL__"), std::string::npos);
  EXPECT_NE(bundle.find(ws::kInvokeHandlerName), std::string::npos);
  const auto first = bundle.find(ws::kInvokeKeyPlaceholder);
  ASSERT_NE(first, std::string::npos);
  // Searching from one past the first hit finds a second copy, even an overlapping one.
  EXPECT_EQ(bundle.find(ws::kInvokeKeyPlaceholder, first + 1), std::string::npos);
  EXPECT_EQ(bundle.find('\0'), std::string::npos);
}

}  // namespace
