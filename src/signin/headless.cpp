/*
 * Serves the two command-line modes without opening a window: the arguments pick a mode, the mode
 * runs on a fresh context, and its outcome becomes a stream, a line and an exit status. The answer
 * functions only build that answer; run_headless alone writes it. With neither option present it
 * returns nothing, which tells the caller that no mode was asked for.
 */
#include "signin/headless.hpp"

#include <algorithm>

#include "shared_signin/dir.hpp"
#include "shared_signin/vault.hpp"
#include "signin/console.hpp"
#include "signin/signin.hpp"
#include "signin/signin_context.hpp"
#include "signin/signin_jobs.hpp"

namespace quillnest::signin {

namespace {

constexpr int EXIT_SIGNOUT_FAILED = 2;

bool has_word(const std::vector<std::string>& args, std::string_view word) {
  return std::ranges::any_of(args, [word](const std::string& arg) { return arg == word; });
}

}  // namespace

std::optional<HeadlessMode> headless_mode(const std::vector<std::string>& args) {
  if (has_word(args, "--lumvo-signin-state")) return HeadlessMode::State;
  if (has_word(args, "--lumvo-signout")) return HeadlessMode::SignOut;
  return std::nullopt;
}

ConsoleAnswer headless_state_answer(bool signed_in) {
  return {STDOUT_FD, signed_in ? "shared sign-in: signed in\n" : "shared sign-in: signed out\n", 0};
}

ConsoleAnswer headless_signout_answer(const std::expected<bool, SigninError>& outcome) {
  // Tests for success, not for the boolean inside: an outcome of false is still a completed
  // sign-out with status 0.
  if (outcome) {
    return {STDOUT_FD,
            *outcome ? "shared sign-in: signed out (record removed)\n" : "shared sign-in: signed out (no record)\n", 0};
  }
  // A Busy error, for example, gives "shared sign-in: sign-out failed (busy)" on standard error
  // with status 2.
  std::string line = "shared sign-in: sign-out failed (";
  line.append(signin_error_word(outcome.error()));
  line.append(")\n");
  return {STDERR_FD, std::move(line), EXIT_SIGNOUT_FAILED};
}

std::optional<int> run_headless(const std::vector<std::string>& args) {
  const auto mode = headless_mode(args);
  if (!mode) return std::nullopt;
  // Declared outside the block so that it outlives the context, which is dropped before anything
  // is printed.
  ConsoleAnswer answer;
  {
    const SigninContext context = make_signin_context(shared_signin::signin_dir());
    if (*mode == HeadlessMode::State) {
      // An unreadable vault counts as signed out; the lock is not taken.
      const auto loaded = shared_signin::load_shared_record(context.vault);
      answer = headless_state_answer(loaded && loaded->has_value());
    } else {
      answer = headless_signout_answer(sign_out_everywhere(context));
    }
  }
  write_whole(answer.fd, answer.line);
  return answer.status;
}

}  // namespace quillnest::signin
