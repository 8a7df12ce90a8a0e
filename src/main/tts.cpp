/*
 * Answers the page's speech requests by running an external speech program as child processes.
 * Stopping and speaking look the program up afresh, while the availability answer is kept from its
 * first probe. Speaking reads its arguments, builds the option list through tts_speak_arguments,
 * cancels the speech in progress and then starts a detached child.
 */
#include "main/tts.hpp"

#include "main/process.hpp"
#include "main/tts_rules.hpp"

namespace quillnest {
namespace {

// Stops the speech in progress, whoever started it; best effort.
void cancel_speech(const std::string& command) { (void)run_and_wait({command, "-C"}, ChildOutput::Inherit); }

}  // namespace

std::optional<std::string> find_speech_command() {
  auto status = run_and_wait({"which", "spd-say"}, ChildOutput::Null);
  if (status && *status == 0) return std::string("spd-say");
  return std::nullopt;
}

void tts_available(ws::Invocation& inv) {
  // Probed once per process; later installs or removals do not change the answer.
  static const bool available = find_speech_command().has_value();
  inv.resolve_bool(available);
}

void tts_stop(ws::Invocation& inv) {
  if (std::optional<std::string> command = find_speech_command()) cancel_speech(*command);
  inv.resolve_null();
}

void tts_speak(ws::Invocation& inv) {
  auto text = inv.arg_string("text");
  if (!text) return inv.reject(text.error());
  auto lang = inv.arg_opt_string("lang");
  if (!lang) return inv.reject(lang.error());
  auto rate = inv.arg_opt_f32("rate");
  if (!rate) return inv.reject(rate.error());

  std::optional<std::string> command = find_speech_command();
  if (!command) return inv.reject("no tts backend");
  std::optional<std::vector<std::string>> args = tts_speak_arguments(*text, *lang, *rate);
  // Blank text counts as success and leaves the current speech running, since the cancel comes
  // only after this check.
  if (!args) return inv.resolve_null();
  cancel_speech(*command);
  args->insert(args->begin(), *command);
  if (auto started = spawn_detached(*args, ChildOutput::Null); !started) return inv.reject(started.error());
  inv.resolve_null();
}

}  // namespace quillnest
