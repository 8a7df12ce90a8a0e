// The pure rules of the speech commands: the text cut, the rate and the language arguments.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillnest {

inline constexpr std::size_t TTS_MAX_CHARS = 400;

// The rate from the page (1.0 when not given) as spd-say's -100..100, in decimal.
std::string tts_rate_argument(std::optional<float> rate);
// The part of lang before its first "-" or "_".
std::string_view tts_language_code(std::string_view lang);
// The speaker's arguments after the program name, or nullopt when there is nothing to say.
std::optional<std::vector<std::string>> tts_speak_arguments(std::string_view text,
                                                            const std::optional<std::string>& lang,
                                                            std::optional<float> rate);

}  // namespace quillnest
