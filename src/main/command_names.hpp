// The page-command names that the dispatcher answers.
#pragma once

#include <optional>
#include <string_view>

namespace quillnest {

enum class CommandId {
  TtsStop,
  TtsSpeak,
  TtsAvailable,
  GateOpen,  // lumvo_gate_open and lumvo_gate_show
  AppReady,
  WindowCtl,
  OpenWindow,
  SigninMint,
  UpdateBegin,
  UpdateChunk,
  SigninShare,
  SigninState,
  SigninForget,
  UpdateInstall,
  OpenAppWindow,
  SigninForgetHere,
};

// Exact, byte-for-byte match; nullopt for every other name.
std::optional<CommandId> match_command(std::string_view name);

}  // namespace quillnest
