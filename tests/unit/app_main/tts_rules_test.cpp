/*
 * Checks how a speech request turns into command arguments: the rate, the language code, and then
 * the whole argument list. The rate is tested twice, once from a float and once from the JSON
 * number a page sends, because the narrowing from double to float has its own edge cases. The
 * functions under test are called directly, and no speech command is run.
 */
#include <gtest/gtest.h>

#include <cfenv>
#include <limits>

#include "main/tts_rules.hpp"
#include "window_shell/invoke.hpp"

namespace quillnest {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(TtsRate, Table) {
  // The argument is the percentage above or below normal speed, held between -90 and 100: 1.5
  // gives (1.5 - 1) * 100 = 50. Halves round away from zero, so 1.125 gives 12.5 and then 13, and
  // 0.875 gives -13. NaN ends at the lower bound. For 1.255f the product is about 25.4999995,
  // which 32-bit arithmetic rounds to 25.5 and so to 26, where double would give 25.
  const std::pair<std::optional<float>, std::string_view> cases[] = {
      {std::nullopt, "0"}, {1.0f, "0"},     {0.5f, "-50"},  {1.5f, "50"},   {2.0f, "100"},  {3.0f, "100"},
      {100.0f, "100"},     {0.1f, "-90"},   {0.0f, "-90"},  {-5.0f, "-90"}, {1.005f, "0"},  {1.125f, "13"},
      {0.875f, "-13"},     {1.999f, "100"}, {1.25f, "25"}, {0.75f, "-25"},
      // Where 32-bit float rounding and double rounding part ways.
      {1.255f, "26"},      {1.505f, "51"},  {0.745f, "-26"}, {0.995f, "0"},
      {kInf, "100"},       {-kInf, "-90"},  {std::numeric_limits<float>::quiet_NaN(), "-90"},
  };
  for (auto [rate, argument] : cases) {
    SCOPED_TRACE(rate ? std::to_string(*rate) : "none");
    EXPECT_EQ(tts_rate_argument(rate), argument);
  }
}

// The page's number as the command reads it, then the rule. A double beyond float's range must
// not reach the float conversion: the overflow flag shows whether it did.
TEST(TtsRate, FromThePagesNumber) {
  // 3.5e38 lies just above the largest float, about 3.4e38, so it tests the border more closely
  // than 1e300 does.
  const std::pair<const char*, std::string_view> cases[] = {
      {R"({"rate":1e300})", "100"},  {R"({"rate":-1e300})", "-90"}, {R"({"rate":3.5e38})", "100"},
      {R"({"rate":-3.5e38})", "-90"}, {R"({"rate":1.255})", "26"},  {R"({"rate":1.505})", "51"},
      {R"({"rate":0.745})", "-26"},  {R"({"rate":0.995})", "0"},    {R"({"rate":2})", "100"},
      {R"({"rate":null})", "0"},
  };
  for (auto [payload, argument] : cases) {
    SCOPED_TRACE(payload);
    ws::Invocation call(ws::AppHandle(), "tts_speak", std::nullopt, "main", nlohmann::json::parse(payload), nullptr);
    // Floating-point flags stay set until cleared, so leftovers from parsing the payload must go
    // before the call that is measured.
    std::feclearexcept(FE_ALL_EXCEPT);
    auto rate = call.arg_opt_f32("rate");
    EXPECT_FALSE(std::fetestexcept(FE_OVERFLOW | FE_INVALID)) << "an out-of-range conversion";
    // A null must still count as a successful read; the rule then answers "0", as for an absent
    // rate.
    ASSERT_TRUE(rate.has_value());
    EXPECT_EQ(tts_rate_argument(*rate), argument);
  }
}

TEST(TtsLanguage, CodeBeforeTheFirstSeparator) {
  // Either '-' or '_' ends the code, whichever comes first. Nothing is trimmed or lower-cased, and
  // a leading separator gives an empty code.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"fa-IR", "fa"}, {"en_US", "en"}, {"de", "de"}, {"", ""}, {"-IR", ""}, {"zh_Hant-TW", "zh"}, {" fa", " fa"},
      {"FA-ir", "FA"},
  };
  for (auto [lang, code] : cases) {
    SCOPED_TRACE(std::string(lang));
    EXPECT_EQ(tts_language_code(lang), code);
  }
}

TEST(TtsSpeak, Arguments) {
  using Args = std::vector<std::string>;
  std::string persian;
  // Each letter is two bytes in UTF-8, so the 400 letters take 800 bytes; a limit counted in bytes
  // would lose half of them.
  for (int i = 0; i < 400; ++i) persian += "ب";
  struct Case {
    const char* name;
    std::string text;
    std::optional<std::string> lang;
    std::optional<float> rate;
    // No value means there is nothing to speak, which differs from an empty argument list.
    std::optional<Args> args;
  };
  // An absent language drops "-l", while an empty one is passed on as an empty argument. "--" ends
  // the options, so the text "-C" cannot be taken for one. The cut to 400 characters comes before
  // the test for white space, which is why 400 spaces followed by "later" yield nothing. The
  // strings with a NUL give their length, 6 + 1 + 5 = 12 for the first, because a plain literal
  // would end at the NUL.
  const Case cases[] = {
      {"plain", "hello", "fa-IR", 1.5f, Args{"-r", "50", "-l", "fa", "--", "hello"}},
      {"no language", "hello", std::nullopt, std::nullopt, Args{"-r", "0", "--", "hello"}},
      {"empty language", "hi", "", std::nullopt, Args{"-r", "0", "-l", "", "--", "hi"}},
      {"500 characters cut to 400", std::string(500, 'a'), std::nullopt, std::nullopt,
       Args{"-r", "0", "--", std::string(400, 'a')}},
      {"400 Persian letters whole", persian + "پ", std::nullopt, std::nullopt, Args{"-r", "0", "--", persian}},
      {"white space kept at the ends", "  hi\n", std::nullopt, std::nullopt, Args{"-r", "0", "--", "  hi\n"}},
      {"leading dash is text", "-C", std::nullopt, std::nullopt, Args{"-r", "0", "--", "-C"}},
      {"spaces and line feeds only", " \n \n", "fa", 1.0f, std::nullopt},
      {"empty", "", std::nullopt, std::nullopt, std::nullopt},
      {"Unicode white space only", "\u00a0\u3000\u2003", std::nullopt, std::nullopt, std::nullopt},
      {"white space for 400 characters, then text", std::string(400, ' ') + "later", std::nullopt, std::nullopt,
       std::nullopt},
      {"a NUL is spoken as a space", std::string("before\0after", 12), std::nullopt, std::nullopt,
       Args{"-r", "0", "--", "before after"}},
      {"NULs only are white space", std::string(3, '\0'), std::nullopt, std::nullopt, std::nullopt},
      {"a NUL in the language", "hi", std::string("f\0a-IR", 6), std::nullopt, Args{"-r", "0", "-l", "f a", "--", "hi"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(tts_speak_arguments(c.text, c.lang, c.rate), c.args);
  }
}

}  // namespace
}  // namespace quillnest
