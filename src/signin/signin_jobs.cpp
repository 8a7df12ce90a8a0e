/*
 * Wraps the sign-in operations for callers that have only a directory or a context. A job builds
 * its context, runs the operation, drops the context, logs the outcome and converts it to a
 * JobResult. Mint and adopt share record_job and differ just in the functions they pass; forget
 * uses the context overload of sign_out_everywhere, which logs nothing and so also suits the
 * headless mode.
 */
#include "signin/signin_jobs.hpp"

#include "signin/signin.hpp"
#include "signin/signin_backend.hpp"
#include "signin/signin_operations.hpp"

namespace quillnest::signin {

namespace {

JobResult job_result(const std::expected<bool, SigninError>& outcome) {
  // False is passed on as a success: there was no record to remove.
  if (outcome) return *outcome;
  return std::unexpected(std::string(signin_error_word(outcome.error())));
}

JobResult job_result(const std::expected<void, SigninError>& outcome) {
  // These operations have no value of their own, so success becomes true.
  if (outcome) return true;
  return std::unexpected(std::string(signin_error_word(outcome.error())));
}

}  // namespace

std::expected<bool, SigninError> sign_out_everywhere(const SigninContext& context) {
  LibraryBackend backend(context);
  // The argument is a backend, so this picks the overload that does the work and does not call
  // itself.
  return sign_out_everywhere(backend);
}

namespace {

using RecordOperation = std::expected<void, SigninError> (*)(SigninBackend&, const std::string&);
using RecordMessage = std::string (*)(const std::expected<void, SigninError>&);

// The context (and with it the lock) is gone before the one line is written.
JobResult record_job(const std::filesystem::path& dir, const std::string& text, RecordOperation operation,
                     RecordMessage message) {
  // Lives outside the block to survive the context; its error text is a view of a fixed string,
  // not of anything in the context.
  std::expected<void, SigninError> outcome;
  {
    const SigninContext context = make_signin_context(dir);
    // Keeps a reference to the context, so it must be declared after it and thus be destroyed
    // first.
    LibraryBackend backend(context);
    outcome = operation(backend, text);
  }
  signin_log(message(outcome));
  return job_result(outcome);
}

}  // namespace

JobResult signin_mint_job(const std::filesystem::path& dir, const std::string& access_token) {
  return record_job(dir, access_token, mint_shared_record, mint_message);
}

JobResult signin_adopt_job(const std::filesystem::path& dir, const std::string& ticket) {
  return record_job(dir, ticket, adopt_shared_record, adopt_message);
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
