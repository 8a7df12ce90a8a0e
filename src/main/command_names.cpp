/*
 * Turns a page command's name into a CommandId in two steps: the length selects a short list, and
 * first_equal compares the name with its entries. A new name must go under the case that equals
 * its exact length; in another bucket it could never match.
 */
#include "main/command_names.hpp"

#include <initializer_list>
#include <utility>

namespace quillnest {
namespace {

using Entry = std::pair<std::string_view, CommandId>;

// Returns the id of the first entry with the same bytes, or nullopt when the bucket has none.
std::optional<CommandId> first_equal(std::string_view name, std::initializer_list<Entry> entries) {
  for (const Entry& entry : entries) {
    if (entry.first == name) return entry.second;
  }
  return std::nullopt;
}

}  // namespace

std::optional<CommandId> match_command(std::string_view name) {
  // Bucketed by length so that most names are turned away without a byte comparison.
  switch (name.size()) {
    // Equal length alone is not enough: "tts_play" also has 8 characters and reaches this case,
    // but fails the comparison and yields nullopt.
    case 8: return first_equal(name, {{"tts_stop", CommandId::TtsStop}});
    case 9: return first_equal(name, {{"tts_speak", CommandId::TtsSpeak}});
    case 13: return first_equal(name, {{"tts_available", CommandId::TtsAvailable}});
    case 15:
      // Two names share GateOpen, so code after this point cannot tell which one the page used.
      return first_equal(name, {{"lumvo_gate_open", CommandId::GateOpen},
                                {"lumvo_gate_show", CommandId::GateOpen},
                                {"lumvo_app_ready", CommandId::AppReady}});
    case 16: return first_equal(name, {{"lumvo_window_ctl", CommandId::WindowCtl}});
    case 17:
      return first_equal(name, {{"lumvo_open_window", CommandId::OpenWindow},
                                {"lumvo_signin_mint", CommandId::SigninMint}});
    case 18:
      return first_equal(name, {{"lumvo_update_begin", CommandId::UpdateBegin},
                                {"lumvo_update_chunk", CommandId::UpdateChunk},
                                {"lumvo_signin_share", CommandId::SigninShare},
                                {"lumvo_signin_state", CommandId::SigninState}});
    case 19: return first_equal(name, {{"lumvo_signin_forget", CommandId::SigninForget}});
    case 20: return first_equal(name, {{"lumvo_update_install", CommandId::UpdateInstall}});
    case 21: return first_equal(name, {{"lumvo_open_app_window", CommandId::OpenAppWindow}});
    case 24: return first_equal(name, {{"lumvo_signin_forget_here", CommandId::SigninForgetHere}});
    // Covers the empty name and every length without a bucket.
    default: return std::nullopt;
  }
}

}  // namespace quillnest
