#include "signin/signin_jobs.hpp"

#include "signin/signin.hpp"
#include "signin/signin_backend.hpp"
#include "signin/signin_operations.hpp"

namespace quillnest::signin {

namespace {

JobResult job_result(const std::expected<bool, SigninError>& outcome) {
  if (outcome) return *outcome;
  return std::unexpected(std::string(signin_error_word(outcome.error())));
}

JobResult job_result(const std::expected<void, SigninError>& outcome) {
  if (outcome) return true;
  return std::unexpected(std::string(signin_error_word(outcome.error())));
}

}  // namespace

std::expected<bool, SigninError> sign_out_everywhere(const SigninContext& context) {
  LibraryBackend backend(context);
  return sign_out_everywhere(backend);
}

JobResult signin_mint_job(const std::filesystem::path& dir, const std::string& access_token) {
  std::expected<void, SigninError> outcome;
  {
    const SigninContext context = make_signin_context(dir);
    LibraryBackend backend(context);
    outcome = mint_shared_record(backend, access_token);
  }
  signin_log(mint_message(outcome));
  return job_result(outcome);
}

JobResult signin_adopt_job(const std::filesystem::path& dir, const std::string& ticket) {
  std::expected<void, SigninError> outcome;
  {
    const SigninContext context = make_signin_context(dir);
    LibraryBackend backend(context);
    outcome = adopt_shared_record(backend, ticket);
  }
  signin_log(adopt_message(outcome));
  return job_result(outcome);
}

JobResult signin_forget_job(const std::filesystem::path& dir) {
  std::expected<bool, SigninError> outcome;
  {
    const SigninContext context = make_signin_context(dir);
    outcome = sign_out_everywhere(context);
  }
  signin_log(forget_message(outcome));
  return job_result(outcome);
}

}  // namespace quillnest::signin
