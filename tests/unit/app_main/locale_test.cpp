/*
 * Checks how the panel title and the boot language follow from the locale variables. The two read
 * the same environment by different rules: the title honours LANGUAGE and trims white space, while
 * the boot language ignores LANGUAGE and does not trim. Cases run against a map in place of the
 * process environment; a separate test covers the reader of the real one.
 */
#include <gtest/gtest.h>

#include <map>

#include "main/locale.hpp"

namespace quillnest {
namespace {

// One environment with both results expected from it, so each row also shows where the two rules
// part.
struct LocaleCase {
  const char* name;
  std::map<std::string, std::string> env;
  std::string_view title;
  std::string boot;
};

// The returned reader keeps a reference to the map, so the map must outlive it. A name not in the
// map gives no value, which differs from a variable set to an empty string.
EnvReader reader(const std::map<std::string, std::string>& env) {
  return [&env](std::string_view name) -> std::optional<std::string> {
    auto it = env.find(std::string(name));
    if (it == env.end()) return std::nullopt;
    return it->second;
  };
}

TEST(Locale, TitleAndBootLanguage) {
  // The boot language takes the first of LC_ALL, LC_MESSAGES and LANG whose piece before a cut
  // character is two bytes long, in lower case. "pes" has three bytes and gives "", "english" is
  // passed over for the "ru" of LANG, and two blanks count as a piece. The length is in bytes: one
  // Ω fits, ÉÉ has four. For the title, LANGUAGE counts only if a locale is set and is not a C
  // locale.
  const LocaleCase cases[] = {
      {"LANG Persian", {{"LANG", "fa_IR.UTF-8"}}, TITLE_FA, "fa"},
      {"first LANGUAGE entry wins", {{"LANG", "fa_IR.UTF-8"}, {"LANGUAGE", "en_US:fa"}}, TITLE_EN, "fa"},
      {"empty LANGUAGE entry passed over", {{"LANG", "en_US.UTF-8"}, {"LANGUAGE", ":fa"}}, TITLE_FA, "en"},
      {"C locale wins, LANGUAGE unread", {{"LC_ALL", "C"}, {"LANG", "fa_IR.UTF-8"}, {"LANGUAGE", "fa"}}, TITLE_EN, "fa"},
      {"C.UTF-8", {{"LC_ALL", "C.UTF-8"}, {"LANGUAGE", "fa"}}, TITLE_EN, ""},
      {"c in lower case is no C locale", {{"LANG", "c"}, {"LANGUAGE", "fa"}}, TITLE_FA, ""},
      {"empty LC_ALL passed over", {{"LC_ALL", ""}, {"LC_MESSAGES", "fa"}}, TITLE_FA, "fa"},
      {"blank LC_ALL passed over", {{"LC_ALL", " "}, {"LC_MESSAGES", "fa"}}, TITLE_FA, "fa"},
      {"two blanks are an untrimmed two-byte piece", {{"LC_ALL", "  "}, {"LANG", "fa"}}, TITLE_FA, "  "},
      {"LC_MESSAGES before LANG", {{"LC_MESSAGES", "en_GB"}, {"LANG", "fa_IR"}}, TITLE_EN, "en"},
      {"pes", {{"LANG", "pes"}}, TITLE_FA, ""},
      {"prs_AF", {{"LANG", "prs_AF"}}, TITLE_FA, ""},
      {"per and fas", {{"LANG", "en"}, {"LANGUAGE", "per:fas"}}, TITLE_FA, "en"},
      {"upper-case code", {{"LANG", "FA_ir"}}, TITLE_FA, "fa"},
      {"EN_us", {{"LANG", "EN_us"}}, TITLE_EN, "en"},
      {"POSIX", {{"LANG", "POSIX"}}, TITLE_EN, ""},
      {"LANGUAGE without a locale", {{"LANGUAGE", "fa"}}, TITLE_EN, ""},
      {"nothing set", {}, TITLE_EN, ""},
      {"leading blank: title trims, boot does not", {{"LANG", " fa"}}, TITLE_FA, ""},
      {"LANGUAGE blank pieces only", {{"LANG", "fa_IR"}, {"LANGUAGE", " : :"}}, TITLE_FA, "fa"},
      {"LANGUAGE trimmed pieces", {{"LANG", "en_US"}, {"LANGUAGE", "  fa_IR : en"}}, TITLE_FA, "en"},
      {"cut at @ and .", {{"LANG", "fa@latin"}, {"LC_MESSAGES", "de.UTF-8"}}, TITLE_EN, "de"},
      {"cut at -", {{"LC_ALL", "fa-IR"}}, TITLE_FA, "fa"},
      {"faX is not Persian", {{"LANG", "fax_IR"}}, TITLE_EN, ""},
      {"Unicode white space trimmed", {{"LANG", "\u00a0fa\u3000"}}, TITLE_FA, ""},
      {"non-ASCII code lower-cased by Unicode", {{"LANG", "ÉÉ"}}, TITLE_EN, ""},
      {"two-byte Unicode piece", {{"LANG", "Ω"}}, TITLE_EN, "ω"},
      {"absent variables skipped for boot", {{"LC_ALL", "english"}, {"LANG", "ru_RU"}}, TITLE_EN, "ru"},
  };
  for (const LocaleCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The reader refers to the map inside this row, which lives until the loop is over.
    EnvReader env = reader(c.env);
    EXPECT_EQ(panel_title_for_locale(env), c.title);
    EXPECT_EQ(boot_lang(env), c.boot);
  }
}

// The first piece must equal a code as a whole: "fas2" is too long, and "_fa" is cut before its
// first letter, which leaves nothing to match.
TEST(Locale, PersianCodes) {
  const std::pair<std::string_view, bool> cases[] = {
      {"fa", true},     {"FAS", true},  {"per_IR", true}, {" pes ", true}, {"prs-AF", true},
      {"", false},      {"  ", false},  {"f", false},     {"fas2", false}, {"_fa", false},
      {"en_fa", false}, {"fa\t", true},
  };
  for (auto [text, persian] : cases) {
    SCOPED_TRACE(std::string(text));
    EXPECT_EQ(is_persian_locale(text), persian);
  }
}

// The variables are set for the whole test process and stay set, hence names that no other test
// here reads.
TEST(Locale, ProcessEnvironmentSkipsInvalidUtf8) {
  ::setenv("QN_TEST_LOCALE_BAD", "f\xff", 1);
  ::setenv("QN_TEST_LOCALE_OK", "fa", 1);
  // A value that is not valid UTF-8 reads like a variable that is not set.
  EXPECT_EQ(read_env_var("QN_TEST_LOCALE_BAD"), std::nullopt);
  EXPECT_EQ(read_env_var("QN_TEST_LOCALE_OK"), "fa");
  EXPECT_EQ(read_env_var("QN_TEST_LOCALE_UNSET"), std::nullopt);
}

}  // namespace
}  // namespace quillnest
