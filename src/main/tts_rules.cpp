#include "main/tts_rules.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "main/text.hpp"

namespace quillnest {

std::string tts_rate_argument(std::optional<float> rate) {
  float r = rate.value_or(1.0f);
  r = std::max(0.1f, r);
  r = std::min(2.0f, r);
  float x = (r - 1.0f) * 100.0f;
  float rounded = std::round(x);
  auto n = static_cast<std::int32_t>(std::clamp(rounded, -100.0f, 100.0f));
  return std::to_string(n);
}

std::string_view tts_language_code(std::string_view lang) { return lang.substr(0, lang.find_first_of("-_")); }

namespace {

std::string nul_as_space(std::string_view text) {
  std::string out(text);
  std::replace(out.begin(), out.end(), '\0', ' ');
  return out;
}

}  // namespace

std::optional<std::vector<std::string>> tts_speak_arguments(std::string_view text,
                                                            const std::optional<std::string>& lang,
                                                            std::optional<float> rate) {
  // A process argument ends at its first NUL: each one is spoken as the space it stands for.
  std::string cut = nul_as_space(cut_code_points(text, TTS_MAX_CHARS));
  if (trim_whitespace(cut).empty()) return std::nullopt;
  std::vector<std::string> args{"-r", tts_rate_argument(rate)};
  if (lang) {
    args.emplace_back("-l");
    args.emplace_back(nul_as_space(tts_language_code(*lang)));
  }
  // Ends the options, so that a text beginning with "-" is spoken as text.
  args.emplace_back("--");
  args.emplace_back(std::move(cut));
  return args;
}

}  // namespace quillnest
