/*
 * Looks up a page command by name and runs its body, either inline on the calling thread or as a
 * runtime task. Both routes go through run_guarded, so an exception from a body becomes a
 * rejection.
 */
#include "main/dispatcher.hpp"

#include <memory>

#include "main/command_names.hpp"
#include "main/gate.hpp"
#include "main/tts.hpp"
#include "main/update.hpp"
#include "main/window_commands.hpp"
#include "signin/signin.hpp"
#include "window_shell/runtime.hpp"

namespace quillnest {
namespace {

using Body = void (*)(ws::Invocation&);

// Nothing is raised past the dispatcher: a body that throws still gets its one reply.
void run_guarded(Body body, ws::Invocation& inv) {
  try {
    body(inv);
  } catch (...) {
    // A body may throw after it has replied; the test keeps a second reply from being sent.
    if (!inv.answered()) inv.reject(inv.command() + ": internal error");
  }
}

// The task owns the page command until it answers.
void spawn(Body body, ws::Invocation& inv) {
  // Moves the command out of the caller's object, so inv must not be used after this. The
  // shared_ptr keeps it alive for the task and lets the closure be copied without copying the
  // Invocation.
  auto owned = std::make_shared<ws::Invocation>(std::move(inv));
  ws::Runtime::shared().spawn_task([body, owned] { run_guarded(body, *owned); });
}

}  // namespace

bool dispatch_command(ws::Invocation& inv) {
  std::optional<CommandId> id = match_command(inv.command());
  // An unknown name leaves inv untouched and unanswered for the caller.
  if (!id) return false;
  // There is no default case: an id without a case here would return true although no body ran.
  switch (*id) {
    case CommandId::TtsStop: run_guarded(tts_stop, inv); break;
    case CommandId::TtsSpeak: run_guarded(tts_speak, inv); break;
    case CommandId::TtsAvailable: run_guarded(tts_available, inv); break;
    case CommandId::GateOpen: run_guarded(lumvo_gate_open, inv); break;
    case CommandId::AppReady: run_guarded(lumvo_app_ready, inv); break;
    case CommandId::WindowCtl: spawn(lumvo_window_ctl, inv); break;
    case CommandId::OpenWindow: spawn(lumvo_open_window, inv); break;
    case CommandId::SigninMint: run_guarded(signin::dispatch_signin_mint, inv); break;
    case CommandId::UpdateBegin: run_guarded(lumvo_update_begin, inv); break;
    case CommandId::UpdateChunk: run_guarded(lumvo_update_chunk, inv); break;
    case CommandId::SigninShare: run_guarded(signin::dispatch_signin_share, inv); break;
    case CommandId::SigninState: run_guarded(signin::lumvo_signin_state, inv); break;
    case CommandId::SigninForget: run_guarded(signin::dispatch_signin_forget, inv); break;
    case CommandId::UpdateInstall: run_guarded(lumvo_update_install, inv); break;
    case CommandId::OpenAppWindow: run_guarded(lumvo_open_app_window, inv); break;
    case CommandId::SigninForgetHere: run_guarded(signin::dispatch_signin_forget_here, inv); break;
  }
  return true;
}

}  // namespace quillnest
