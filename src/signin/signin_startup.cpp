/*
 * Picks the address to start with: the session address when the hand-off succeeds, otherwise the
 * start address that was passed in.
 */
#include "shared_signin/dir.hpp"
#include "signin/signin.hpp"
#include "signin/signin_backend.hpp"
#include "signin/signin_context.hpp"
#include "signin/signin_operations.hpp"

namespace quillnest::signin {

std::string signin_startup(const std::string& start_url) {
  if (!shared_signin_enabled()) {
    signin_log("start: off");
    return start_url;
  }
  std::expected<std::string, StartStatus> outcome;
  {
    // The block ends the backend before the context it was built from, and both before the outcome
    // is logged.
    const SigninContext context = make_signin_context(shared_signin::signin_dir());
    LibraryBackend backend(context);
    outcome = start_handoff(backend, start_url, LAST_SEEN);
  }
  signin_log(start_message(outcome));
  return outcome ? std::move(*outcome) : start_url;
}

}  // namespace quillnest::signin
