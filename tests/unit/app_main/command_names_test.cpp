/*
 * Checks match_command from both sides: listed names must give their command, and strings that
 * nearly equal a name must give no value. Together the two tables pin an exact match, in case, in
 * length and in each byte.
 */
#include <gtest/gtest.h>

#include "main/command_names.hpp"

namespace quillnest {
namespace {

TEST(CommandNames, EachNameSelectsItsBody) {
  // Two names, lumvo_gate_open and lumvo_gate_show, share one command, so 17 names lead to 16 ids.
  const std::pair<std::string_view, CommandId> names[] = {
      {"tts_stop", CommandId::TtsStop},
      {"tts_speak", CommandId::TtsSpeak},
      {"tts_available", CommandId::TtsAvailable},
      {"lumvo_gate_open", CommandId::GateOpen},
      {"lumvo_gate_show", CommandId::GateOpen},
      {"lumvo_app_ready", CommandId::AppReady},
      {"lumvo_window_ctl", CommandId::WindowCtl},
      {"lumvo_open_window", CommandId::OpenWindow},
      {"lumvo_signin_mint", CommandId::SigninMint},
      {"lumvo_update_begin", CommandId::UpdateBegin},
      {"lumvo_update_chunk", CommandId::UpdateChunk},
      {"lumvo_signin_share", CommandId::SigninShare},
      {"lumvo_signin_state", CommandId::SigninState},
      {"lumvo_signin_forget", CommandId::SigninForget},
      {"lumvo_update_install", CommandId::UpdateInstall},
      {"lumvo_open_app_window", CommandId::OpenAppWindow},
      {"lumvo_signin_forget_here", CommandId::SigninForgetHere},
  };
  // Guards the table itself: a name added or removed here has to be matched by a change of this
  // number.
  ASSERT_EQ(std::size(names), 17u);
  for (auto [name, id] : names) {
    SCOPED_TRACE(std::string(name));
    EXPECT_EQ(match_command(name), id);
  }
}

TEST(CommandNames, NearMissesAreNotHandled) {
  using namespace std::string_literals;
  // Several misses have the length of a real name and differ in one letter, so a match on length
  // or prefix alone would be caught. The s suffix keeps the NUL as a ninth byte of "tts_stop";
  // without it the string would end early and equal the real name.
  const std::string misses[] = {
      "pirn_devtools", "pirn_private_window", "pirn_set_options",  // listed, but without a body
      "TTS_STOP", "tts_Speak", "Lumvo_gate_open", "lumvo_update_Chunk",  // one letter's case
      "tts_stop ", " tts_stop", "lumvo_app_ready\n",                  // white space
      "tts_sto", "tts_stopp", "lumvo_signin_forget_her", "lumvo_signin_forget_here_",  // other lengths
      "lumvo_gate_opem", "lumvo_update_beginx", "tts_stop\0"s, "", "plugin:window|title",
      "lumvo_window_ctlx", "lumvo_open_windows",
  };
  for (const std::string& name : misses) {
    SCOPED_TRACE(name);
    EXPECT_EQ(match_command(name), std::nullopt);
  }
}

}  // namespace
}  // namespace quillnest
