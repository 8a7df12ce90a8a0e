// The sign-in page commands. State answers inline; the others run as detached tasks whose
// vault, lock and network work goes to the blocking pool.
#include <functional>

#include "main/panel.hpp"
#include "shared_signin/dir.hpp"
#include "shared_signin/vault.hpp"
#include "signin/signin.hpp"
#include "signin/signin_jobs.hpp"
#include "signin/wall.hpp"
#include "window_shell/runtime.hpp"
#include "window_shell/url.hpp"

namespace quillnest::signin {

namespace ss = shared_signin;

namespace {

constexpr std::string_view NOT_OWN_PAGE = "no";
constexpr std::string_view JOB_LOST = "worker";

JobResult run_job(std::function<JobResult()> job) {
  auto finished = ws::Runtime::shared().run_blocking(std::move(job));
  if (!finished) return std::unexpected(std::string(JOB_LOST));
  return std::move(*finished);
}

void reply(ws::Invocation& inv, const JobResult& result) {
  if (result) {
    inv.resolve_bool(*result);
  } else {
    inv.reject(result.error());
  }
}

// The task owns the invocation; it answers once when the body ends.
void spawn_body(ws::Invocation& inv, void (*body)(ws::Invocation&)) {
  ws::Runtime::shared().spawn_task([owned = std::move(inv), body]() mutable { body(owned); });
}

// The calling window when it shows the own page; otherwise the call is answered and nothing is returned.
std::optional<ws::Window> own_page_caller(ws::Invocation& inv) {
  auto window = inv.arg_window();
  if (!window) {
    inv.reject(window.error());
    return std::nullopt;
  }
  if (!is_own_main_page(*window)) {
    inv.reject(std::string(NOT_OWN_PAGE));
    return std::nullopt;
  }
  return std::move(*window);
}

using JobRunner = JobResult (*)(const std::filesystem::path&, const std::string&);

// Mint and share: the calling window, then the text argument, then the own-page test.
void record_body(ws::Invocation& inv, std::string_view key, JobRunner job) {
  const auto window = inv.arg_window();
  if (!window) {
    inv.reject(window.error());
    return;
  }
  auto text = inv.arg_string(key);
  if (!text) {
    inv.reject(text.error());
    return;
  }
  if (!is_own_main_page(*window)) {
    inv.reject(std::string(NOT_OWN_PAGE));
    return;
  }
  if (!shared_signin_enabled()) {
    inv.resolve_bool(false);
    return;
  }
  reply(inv, run_job([dir = ss::signin_dir(), text = std::move(*text), job] { return job(dir, text); }));
}

void mint_body(ws::Invocation& inv) { record_body(inv, "access", signin_mint_job); }
void share_body(ws::Invocation& inv) { record_body(inv, "ticket", signin_adopt_job); }

JobResult forget_shared_signin() {
  if (!shared_signin_enabled()) return false;
  return run_job([dir = ss::signin_dir()] { return signin_forget_job(dir); });
}

void forget_body(ws::Invocation& inv) { reply(inv, forget_shared_signin()); }

void forget_here_body(ws::Invocation& inv) {
  const std::optional<ws::Window> window = own_page_caller(inv);
  if (!window) return;
  const JobResult result = forget_shared_signin();
  if (!result) {
    inv.reject(result.error());
    return;
  }
  // The marker this sign-out just wrote is already acted on here.
  LAST_SEEN.exchange(ss::read_signed_out_at(ss::signin_dir()));
  signin_log("forget: this app clears its cookies now");
  std::optional<std::string> panel;
  if (const auto parsed = ws::Url::parse(PANEL_ADDRESS)) panel = parsed->serialize();
  // A task thread: the reload waits here for the clearing to finish.
  (void)clear_then_load(*window, panel, Caller::OtherThread);
  inv.resolve_bool(*result);
}

}  // namespace

void lumvo_signin_state(ws::Invocation& inv) {
  const std::optional<ws::Window> window = own_page_caller(inv);
  if (!window) return;
  bool signed_in = false;
  if (shared_signin_enabled()) {
    // Readers need no lock; a vault that cannot be read answers false like a missing record.
    const auto loaded = ss::load_shared_record(ss::vault_ids());
    signed_in = loaded && loaded->has_value();
  }
  inv.resolve_json(signed_in ? R"({"signed_in":true})" : R"({"signed_in":false})");
}

void dispatch_signin_mint(ws::Invocation& inv) { spawn_body(inv, mint_body); }
void dispatch_signin_share(ws::Invocation& inv) { spawn_body(inv, share_body); }
void dispatch_signin_forget(ws::Invocation& inv) { spawn_body(inv, forget_body); }
void dispatch_signin_forget_here(ws::Invocation& inv) { spawn_body(inv, forget_here_body); }

}  // namespace quillnest::signin
