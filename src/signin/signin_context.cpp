/*
 * Only the directory comes from the caller; vault ids, lock time-out and HTTP client come from the
 * shared library.
 */
#include "signin/signin_context.hpp"

#include "shared_signin/dir.hpp"

namespace quillnest::signin {

SigninContext make_signin_context(std::filesystem::path dir) {
  return SigninContext{shared_signin::vault_ids(), std::move(dir), shared_signin::LOCK_TIMEOUT,
                       shared_signin::signin_http_client()};
}

}  // namespace quillnest::signin
