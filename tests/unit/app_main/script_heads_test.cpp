/*
 * Checks the text put in front of the desktop bridge script: first the quoting of any string as a
 * JavaScript literal, then the two heads built with it. Both heads publish the panel address and
 * end with the same bridge text; the main one also publishes the boot language.
 */
#include <gtest/gtest.h>

#include "main/panel.hpp"
#include "main/script_heads.hpp"

namespace quillnest {
namespace {

TEST(Quoting, EscapesAndKeptCharacters) {
  using namespace std::string_literals;
  struct Case {
    const char* name;
    std::string text;
    std::string quoted;
  };
  const Case cases[] = {
      {"empty", "", R"("")"},
      {"address", "https://app.lumvo.ir/app/quillnest?standalone=1&sv=2.0.0.12",
       R"("https://app.lumvo.ir/app/quillnest?standalone=1&sv=2.0.0.12")"},
      {"quote and backslash", R"(a"b\c)", R"("a\"b\\c")"},
      {"single quote kept", "it's", R"("it's")"},
      {"tab, CR, LF", "a\tb\rc\nd", R"("a\tb\rc\nd")"},
      {"NUL", "a\0b"s, R"("a\0b")"},
      {"NUL before a digit is no octal escape", "a\0"s + "1", R"("a\u{0}1")"},
      {"other controls", "\x01\x1f\x7f", R"("\u{1}\u{1f}\u{7f}")"},
      {"C1 control", "\u0085", R"("\u{85}")"},
      {"Persian letters kept", "لانه قلم", R"("لانه قلم")"},
      {"accented letter kept", "é", R"("é")"},
      {"combining mark escaped", "e\u0301", R"("e\u{301}")"},
      {"Persian hamza above escaped", "لانهٔ", R"("لانه\u{654}")"},
      {"format character escaped", "a\u200bb", R"("a\u{200b}b")"},
      {"line separator escaped", "a\u2028b\u2029", R"("a\u{2028}b\u{2029}")"},
      {"emoji kept", "\U0001F600", "\"\U0001F600\""},
      {"invalid UTF-8 replaced", "a\xffz", R"("a\u{fffd}z")"},
      {"script close stays text", "</script>", R"("</script>")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(quote_js_string(c.text), c.quoted);
  }
}

TEST(ScriptHeads, MainHeadPublishesStartAddressAndBootLanguage) {
  std::string script = main_script_head("https://app.lumvo.ir/x?\"q\"", "fa");
  // The quotes inside the address must arrive escaped, or they would end the literal early and the
  // rest would run as code.
  std::string head = "window.__LV_PANEL_URL=\"https://app.lumvo.ir/x?\\\"q\\\"\";\nwindow.__LV_BOOT_LANG=\"fa\";\n";
  // Must hold before the substr below, which throws if the script is shorter than the head.
  ASSERT_TRUE(script.starts_with(head));
  EXPECT_EQ(script.substr(head.size()), desktop_bridge_text());
  // Without this, two empty bridge texts would pass the comparison above.
  EXPECT_FALSE(desktop_bridge_text().empty());
}

// An unknown language still defines the variable, as an empty string, so the script can read it
// without a check.
TEST(ScriptHeads, EmptyBootLanguageIsTwoQuotes) {
  EXPECT_TRUE(main_script_head("u", "").starts_with("window.__LV_PANEL_URL=\"u\";\nwindow.__LV_BOOT_LANG=\"\";\n"));
}

// Takes no start address: it publishes the fixed panel address, and the bridge follows at once,
// with no boot language between them.
TEST(ScriptHeads, ExtraHeadPublishesThePanelAddressOnly) {
  std::string script = extra_script_head();
  std::string head = "window.__LV_PANEL_URL=\"" + std::string(PANEL_ADDRESS) + "\";\n";
  ASSERT_TRUE(script.starts_with(head));
  EXPECT_EQ(script.substr(head.size()), desktop_bridge_text());
}

}  // namespace
}  // namespace quillnest
