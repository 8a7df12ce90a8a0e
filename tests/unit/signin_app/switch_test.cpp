#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "signin/signin.hpp"
#include "main/text.hpp"

namespace quillnest::signin {
namespace {

constexpr const char* SWITCH = "LUMVO_SHARED_SIGNIN";

class SharedSigninSwitch : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* old = std::getenv(SWITCH)) m_saved = old;
  }
  void TearDown() override {
    if (m_saved) {
      setenv(SWITCH, m_saved->c_str(), 1);
    } else {
      unsetenv(SWITCH);
    }
  }

 private:
  std::optional<std::string> m_saved;
};

TEST_F(SharedSigninSwitch, OnlyATrimmedZeroTurnsItOff) {
  struct Case {
    const char* value;  // nullptr: unset
    bool enabled;
  };
  const Case cases[] = {
      {"0", false},
      {" 0\n", false},
      {"\t0\r\n", false},
      {"\v0\f", false},                   // VT counts, though GLib alone leaves it out
      {"\xC2\x85" "0", false},           // NEL
      {"\xE3\x80\x80" "0\xC2\xA0", false},  // ideographic and no-break space
      {"00", true},
      {"false", true},
      {"off", true},
      {"", true},
      {"  ", true},
      {"0 0", true},
      {"O", true},
      {"\xE2\x80\x8B" "0", true},  // zero-width space is not white space
      {"\xFF" "0", true},          // not UTF-8: as if unset
      {nullptr, true},
  };
  for (const Case& c : cases) {
    if (c.value) {
      setenv(SWITCH, c.value, 1);
    } else {
      unsetenv(SWITCH);
    }
    EXPECT_EQ(shared_signin_enabled(), c.enabled) << (c.value ? c.value : "(unset)");
  }
}

TEST_F(SharedSigninSwitch, IsReadAfreshOnEveryCall) {
  setenv(SWITCH, "0", 1);
  EXPECT_FALSE(shared_signin_enabled());
  setenv(SWITCH, "1", 1);
  EXPECT_TRUE(shared_signin_enabled());
  setenv(SWITCH, " 0 ", 1);
  EXPECT_FALSE(shared_signin_enabled());
}

TEST(TrimWhitespace, TrimsBothEndsOnlyAndKeepsTheInside) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", ""},
      {" \t\n", ""},
      {"  a b  ", "a b"},
      {"\xE3\x80\x80x\xE2\x80\xA8", "x"},   // U+3000 before, U+2028 after
      {"\xC3\xA9 ", "\xC3\xA9"},           // a two-byte letter is kept whole
      {"\xE2\x80\x8Bx", "\xE2\x80\x8Bx"},  // U+200B is not white space
  };
  for (const auto& [text, trimmed] : cases) EXPECT_EQ(trim_whitespace(text), trimmed) << text;
}

}  // namespace
}  // namespace quillnest::signin
