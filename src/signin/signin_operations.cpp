/*
 * Carries out the start-up hand-off, the sign-out and the two ways of creating a shared record,
 * all over a SigninBackend. Each operation takes the device lock before it touches the record and
 * keeps it in a local until it returns, so the network calls in between run under the lock too.
 * Mint first turns an access token into a ticket, then joins adopt on the path that exchanges the
 * ticket and stores the record. The message functions only word an outcome; logging is left to the
 * caller.
 */
#include "signin/signin_operations.hpp"

#include "shared_signin/record.hpp"
#include "shared_signin/url.hpp"
#include "main/text.hpp"

namespace quillnest::signin {

namespace ss = shared_signin;

namespace {

// A refresh token the platform refused is useless to every app: drop it.
std::unexpected<StartStatus> start_failure(SigninBackend& backend, ss::NetErrorKind kind) {
  const StartStatus status = start_status_from(kind);
  // Offline keeps the record, so a later start can try it again. A failed delete is ignored
  // because the hand-off has already failed and the status stays Refused. A refusal of the ticket
  // call also ends here and removes the record stored just before it.
  if (status == StartStatus::Refused) (void)backend.delete_record();
  return std::unexpected(status);
}

std::expected<void, SigninError> store_new_record(SigninBackend& backend, std::string_view user_id,
                                                  std::string_view refresh_token) {
  const auto record = ss::new_shared_record(user_id, refresh_token);
  // A record that cannot be built is reported like one that cannot be stored, both as "no-vault".
  if (!record) return std::unexpected(NO_VAULT);
  if (!backend.store_record(ss::shared_record_to_json(*record))) return std::unexpected(NO_VAULT);
  return {};
}

std::expected<void, SigninError> exchange_and_store(SigninBackend& backend, const std::string& ticket) {
  const auto grant = backend.exchange_ticket(ticket);
  if (!grant) return std::unexpected(signin_error_from(grant.error()));
  return store_new_record(backend, grant->user_id, grant->refresh_token);
}

std::string with_word(std::string_view head, const SigninError& error) {
  std::string message(head);
  message.append(signin_error_word(error));
  return message;
}

}  // namespace

std::expected<std::string, StartStatus> start_handoff(SigninBackend& backend, std::string_view start_url,
                                                      std::atomic<std::int64_t>& last_seen) {
  // A sign-out from before this start must never be taken for a new one.
  last_seen.exchange(backend.read_signed_out_at());
  // The stamp is set before this point, so it is up to date even when the hand-off ends as Busy.
  const auto lock = backend.acquire_lock();
  if (!lock) return std::unexpected(StartStatus::Busy);
  const auto loaded = backend.load_record();
  if (!loaded) return std::unexpected(StartStatus::NoVault);
  if (!loaded->has_value()) return std::unexpected(StartStatus::NoRecord);
  // Refers into loaded, which lives to the end of the function; the user id is still needed after
  // the refresh.
  const ss::SharedRecord& stored = **loaded;

  const auto grant = backend.refresh(stored.refresh_token);
  if (!grant) return start_failure(backend, grant.error());
  // The old refresh token is spent now: keep the new one even if the ticket fails.
  if (!store_new_record(backend, stored.user_id, grant->refresh_token)) return std::unexpected(StartStatus::NoVault);

  // Uses the token that came with this refresh; the stored record supplies only the refresh token.
  const auto ticket = backend.mint_ticket(grant->token);
  if (!ticket) return start_failure(backend, ticket.error());
  return ss::session_url(*ticket, ss::path_of(start_url));
}

std::expected<bool, SigninError> sign_out_everywhere(SigninBackend& backend) {
  const auto lock = backend.acquire_lock();
  if (!lock) return std::unexpected(BUSY);
  const auto loaded = backend.load_record();
  if (!loaded) return std::unexpected(NO_VAULT);
  // Noted before the deletion, because it becomes the answer: true when a record was there, false
  // when none was.
  const bool had_record = loaded->has_value();
  // Gives no result to test, so the local record is removed whatever came of the remote logout.
  if (had_record) backend.logout_everywhere((*loaded)->refresh_token);
  // Runs even without a record. If it fails, the function returns before the marker is written, so
  // other apps are not told of a sign-out that did not complete.
  if (!backend.delete_record()) return std::unexpected(NO_VAULT);
  // Written under the lock, so no app can sign in again before the others see it.
  backend.write_signed_out_marker();
  return had_record;
}

std::expected<void, SigninError> mint_shared_record(SigninBackend& backend, const std::string& access_token) {
  // Blank input ends here, before the lock or the network is used. Trimming serves this test only;
  // the token is sent as given.
  if (trim_whitespace(access_token).empty()) return std::unexpected(other_error(BAD_TOKEN));
  const auto lock = backend.acquire_lock();
  if (!lock) return std::unexpected(BUSY);
  const auto ticket = backend.mint_ticket(access_token);
  if (!ticket) return std::unexpected(signin_error_from(ticket.error()));
  return exchange_and_store(backend, *ticket);
}

std::expected<void, SigninError> adopt_shared_record(SigninBackend& backend, const std::string& ticket) {
  // A ticket of spaces alone answers "bad-ticket" without taking the lock; any other ticket goes
  // on untrimmed.
  if (trim_whitespace(ticket).empty()) return std::unexpected(other_error(BAD_TICKET));
  const auto lock = backend.acquire_lock();
  if (!lock) return std::unexpected(BUSY);
  return exchange_and_store(backend, ticket);
}

std::string start_message(const std::expected<std::string, StartStatus>& outcome) {
  if (outcome) return "start: shared session → ticket hand-off";
  // An Offline outcome, for example, reads "start: own sign-in (offline)".
  std::string message = "start: own sign-in (";
  message.append(start_status_word(outcome.error()));
  message.push_back(')');
  return message;
}

std::string mint_message(const std::expected<void, SigninError>& outcome) {
  return outcome ? "mint: shared record written" : with_word("mint: ", outcome.error());
}

std::string adopt_message(const std::expected<void, SigninError>& outcome) {
  return outcome ? "adopt: shared record written" : with_word("adopt: ", outcome.error());
}

std::string forget_message(const std::expected<bool, SigninError>& outcome) {
  // The error has to be handled first, since the next line reads the boolean, which exists only on
  // success.
  if (!outcome) return with_word("forget: ", outcome.error());
  return *outcome ? "forget: record removed" : "forget: no record";
}

}  // namespace quillnest::signin
