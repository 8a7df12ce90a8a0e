// Text to speech through speech-dispatcher's "spd-say".
#pragma once

#include <optional>
#include <string>

#include "window_shell/invoke.hpp"

namespace quillnest {

// "spd-say" when "which spd-say" succeeds.
std::optional<std::string> find_speech_command();

void tts_available(ws::Invocation& inv);
void tts_speak(ws::Invocation& inv);
void tts_stop(ws::Invocation& inv);

}  // namespace quillnest
