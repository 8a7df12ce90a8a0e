// The shared sign-in as the shell uses it: start-up hand-off, page commands, headless modes and
// the signed-out watcher.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "window_shell/invoke.hpp"
#include "window_shell/window.hpp"

namespace quillnest::signin {

// Newest sign-out stamp this process has acted on.
extern std::atomic<std::int64_t> LAST_SEEN;

// On unless LUMVO_SHARED_SIGNIN, trimmed, is exactly "0". Read afresh on every call.
bool shared_signin_enabled();
// "[lumvo-signin] " + message + "\n" on standard error, in one write.
void signin_log(std::string_view message);

// The address the main window opens first: the session address after a good hand-off, else
// start_url. Writes the one start-up line.
std::string signin_startup(const std::string& start_url);

// When a headless option is on the command line: runs it, prints its one line and returns the
// exit status (0, or 2 for a failed sign-out). Touches nothing of the window toolkit.
std::optional<int> run_headless(const std::vector<std::string>& args);

// Page commands. State answers before it returns; the others spawn a task that answers later.
void lumvo_signin_state(ws::Invocation& inv);
void dispatch_signin_mint(ws::Invocation& inv);
void dispatch_signin_share(ws::Invocation& inv);
void dispatch_signin_forget(ws::Invocation& inv);
void dispatch_signin_forget_here(ws::Invocation& inv);

// Clears and reloads the window when another app signed out; false once the window is gone.
bool check_signed_out_elsewhere(const ws::Window& window, const std::string& start_url);
// Registers the focus hook and starts the watcher thread (setup routine, switch on).
// A watcher thread that cannot be started is an error (fatal to start-up).
std::expected<void, std::string> start_signed_out_triggers(const ws::Window& main_window,
                                                           const std::string& start_url);

}  // namespace quillnest::signin
