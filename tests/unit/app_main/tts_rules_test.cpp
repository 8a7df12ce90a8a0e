#include <gtest/gtest.h>

#include "main/tts_rules.hpp"

namespace quillnest {
namespace {

TEST(TtsRate, Table) {
  const std::pair<std::optional<float>, std::string_view> cases[] = {
      {std::nullopt, "0"}, {1.0f, "0"},     {0.5f, "-50"},  {1.5f, "50"},   {2.0f, "100"},  {3.0f, "100"},
      {100.0f, "100"},     {0.1f, "-90"},   {0.0f, "-90"},  {-5.0f, "-90"}, {1.005f, "0"},  {1.125f, "13"},
      {0.875f, "-13"},     {1.999f, "100"}, {1.25f, "25"}, {0.75f, "-25"},
  };
  for (auto [rate, argument] : cases) {
    SCOPED_TRACE(rate ? std::to_string(*rate) : "none");
    EXPECT_EQ(tts_rate_argument(rate), argument);
  }
}

TEST(TtsLanguage, CodeBeforeTheFirstSeparator) {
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
  for (int i = 0; i < 400; ++i) persian += "ب";
  struct Case {
    const char* name;
    std::string text;
    std::optional<std::string> lang;
    std::optional<float> rate;
    std::optional<Args> args;
  };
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
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(tts_speak_arguments(c.text, c.lang, c.rate), c.args);
  }
}

}  // namespace
}  // namespace quillnest
