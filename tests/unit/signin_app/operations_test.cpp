/*
 * Drives the sign-in operations against a backend that answers from a script, then compares the
 * outcome and the list of calls the backend wrote down. The tables start from a script in which
 * all steps succeed and change a step or two, so a case shows where the operation stops and what
 * it still cleans up. Lists are compared whole: a missing, extra or swapped call fails. "unlock"
 * is written when the lock object is destroyed, so its place at the end shows the lock was held
 * through the last call.
 */
#include <atomic>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "build_settings.hpp"
#include "scripted_backend.hpp"
#include "signin/signin_operations.hpp"

namespace quillnest::signin {
namespace {

using testing::Script;
using testing::ScriptedBackend;
using shared_signin::NetErrorKind;
using Calls = std::vector<std::string>;

// The old and new refresh tokens differ so a test can tell which one was sent or stored. The '+'
// in the ticket makes missing escaping visible in the hand-off URL.
const std::string STORED_USER = "user-42";
const std::string OLD_REFRESH = "rt-old-0123456789";
const std::string NEW_REFRESH = "rt-new-0123456789abcdef";
const std::string ACCESS = "at-new-access";
const std::string TICKET = "tk+0123456789abcdef";

// The last field, 99, lies far below the bound in expect_stored, so a write that carried the old
// stamp over would be noticed.
shared_signin::SharedRecord stored_record() { return {1, STORED_USER, OLD_REFRESH, 99}; }

// A script in which every call succeeds; each case then breaks one step.
Script good_script() {
  Script s;
  s.loaded = std::optional(stored_record());
  s.refreshed = shared_signin::RefreshGrant{ACCESS, NEW_REFRESH};
  s.minted = TICKET;
  // The grant names another user than the stored record, user-7 against user-42, so the stored
  // text shows which source an operation used.
  s.exchanged = shared_signin::SessionGrant{"user-7", "at-dropped", NEW_REFRESH};
  return s;
}

// The record text a store wrote, checked field by field (its stamp is "now").
void expect_stored(const std::string& json_text, const std::string& user_id, const std::string& refresh_token) {
  // With exceptions off, broken text gives a discarded value, which is no object, so the next line
  // fails the test instead of a throw ending it.
  const auto stored = nlohmann::json::parse(json_text, nullptr, false);
  ASSERT_TRUE(stored.is_object());
  EXPECT_EQ(stored.value("v", 0), 1);
  EXPECT_EQ(stored.value("user_id", ""), user_id);
  EXPECT_EQ(stored.value("refresh_token", ""), refresh_token);
  // The default's type decides the type that value() returns: a plain 0 would read the stamp as
  // int, too narrow for it. "Now" changes from run to run, so only a lower bound is checked.
  EXPECT_GT(stored.value("updated_at", std::int64_t{0}), 1'600'000'000'000);
}

// One row of the hand-off table. The call list is the full expected sequence, not a selection.
struct StartCase {
  const char* name;
  Script script;
  std::optional<StartStatus> status;  // none: the hand-off succeeds
  Calls calls;
};

std::vector<StartCase> start_cases() {
  std::vector<StartCase> cases;
  // Builds a fresh good script for each row before changing it, so no change leaks into another
  // case.
  auto add = [&cases](const char* name, auto change, std::optional<StartStatus> status, Calls calls) {
    Script s = good_script();
    change(s);
    cases.push_back({name, std::move(s), status, std::move(calls)});
  };
  // The new refresh token is stored before the ticket is minted, so a failure at the ticket cannot
  // lose it.
  add("hand-off made", [](Script&) {}, std::nullopt,
      {"marker", "lock", "load", "refresh", "store", "mint", "unlock"});
  // No "unlock" follows, since a failed acquire hands out no lock object. Both kinds of lock error
  // end as Busy.
  add("lock times out", [](Script& s) { s.lock_error = shared_signin::LockTimeout{}; }, StartStatus::Busy,
      {"marker", "lock"});
  add("lock error", [](Script& s) { s.lock_error = shared_signin::LockIo{"denied"}; }, StartStatus::Busy,
      {"marker", "lock"});
  // An unreadable vault and an empty one are told apart by status, yet both stop before a request
  // is made.
  add("vault unreadable", [](Script& s) { s.loaded = std::unexpected(std::string("no bus")); }, StartStatus::NoVault,
      {"marker", "lock", "load", "unlock"});
  add("no record", [](Script& s) { s.loaded = std::optional<shared_signin::SharedRecord>{}; }, StartStatus::NoRecord,
      {"marker", "lock", "load", "unlock"});
  // Only a refusal deletes the record. An unreachable platform or an unusable reply says nothing
  // against the stored token, so those cases below leave it in place for a later start.
  add("refresh refused", [](Script& s) { s.refreshed = std::unexpected(NetErrorKind::Unauthorized); },
      StartStatus::Refused, {"marker", "lock", "load", "refresh", "delete", "unlock"});
  // The failed delete does not change the outcome: the refusal is still what the caller is told.
  add("refresh refused, delete fails too",
      [](Script& s) {
        s.refreshed = std::unexpected(NetErrorKind::Unauthorized);
        s.delete_fails = true;
      },
      StartStatus::Refused, {"marker", "lock", "load", "refresh", "delete", "unlock"});
  add("refresh unreachable", [](Script& s) { s.refreshed = std::unexpected(NetErrorKind::Network); },
      StartStatus::Offline, {"marker", "lock", "load", "refresh", "unlock"});
  add("refresh reply lacks a token", [](Script& s) { s.refreshed = std::unexpected(NetErrorKind::BadResponse); },
      StartStatus::Offline, {"marker", "lock", "load", "refresh", "unlock"});
  // The new record is checked before it is written: the status is NoVault, but there is no "store"
  // call, and the old entry is neither overwritten nor deleted.
  add("new refresh token empty", [](Script& s) { s.refreshed = shared_signin::RefreshGrant{ACCESS, ""}; },
      StartStatus::NoVault, {"marker", "lock", "load", "refresh", "unlock"});
  add("new refresh token out of rule",
      [](Script& s) { s.refreshed = shared_signin::RefreshGrant{ACCESS, "has a space 0123456789"}; },
      StartStatus::NoVault, {"marker", "lock", "load", "refresh", "unlock"});
  // A failed write ends the hand-off before a ticket is asked for.
  add("vault write fails", [](Script& s) { s.store_fails = true; }, StartStatus::NoVault,
      {"marker", "lock", "load", "refresh", "store", "unlock"});
  // A refusal at this later step also deletes, and the entry removed is the one stored a moment
  // earlier.
  add("ticket refused", [](Script& s) { s.minted = std::unexpected(NetErrorKind::Unauthorized); },
      StartStatus::Refused, {"marker", "lock", "load", "refresh", "store", "mint", "delete", "unlock"});
  add("ticket times out", [](Script& s) { s.minted = std::unexpected(NetErrorKind::Network); }, StartStatus::Offline,
      {"marker", "lock", "load", "refresh", "store", "mint", "unlock"});
  add("ticket reply unusable", [](Script& s) { s.minted = std::unexpected(NetErrorKind::BadResponse); },
      StartStatus::Offline, {"marker", "lock", "load", "refresh", "store", "mint", "unlock"});
  return cases;
}

TEST(StartHandoff, EveryOutcomeMakesItsCallsInOrderAndReleasesTheLockLast) {
  const std::string start_url = "https://app.lumvo.ir:8443/app/x?y=1#z";
  // The rows are taken by non-const reference because each script is moved into its backend; the
  // temporary vector lives until the loop ends.
  for (StartCase& c : start_cases()) {
    SCOPED_TRACE(c.name);
    ScriptedBackend backend(std::move(c.script));
    // 777 differs from the scripted marker 1234, so the check below proves that a store took
    // place, even where the lock fails.
    std::atomic<std::int64_t> last_seen{777};
    const auto outcome = start_handoff(backend, start_url, last_seen);

    EXPECT_EQ(backend.calls, c.calls);
    EXPECT_EQ(last_seen.load(), 1234) << "baseline stored before the lock, whatever follows";
    if (c.status) {
      ASSERT_FALSE(outcome.has_value());
      EXPECT_EQ(outcome.error(), *c.status);
    } else {
      ASSERT_TRUE(outcome.has_value());
      // The origin comes from the build settings, so the host and port 8443 of the start address
      // do not appear. Only its path, query and fragment go on, as the escaped next value, and the
      // ticket's '+' becomes %2B.
      EXPECT_EQ(*outcome, std::string(build_settings::kSigninOrigin) +
                              "/api/sso/session?ticket=tk%2B0123456789abcdef&next=%2Fapp%2Fx%3Fy%3D1%23z");
    }
  }
}

TEST(StartHandoff, RefreshesTheStoredTokenAndKeepsTheStoredUser) {
  ScriptedBackend backend(good_script());
  std::atomic<std::int64_t> last_seen{0};
  ASSERT_TRUE(start_handoff(backend, "https://app.lumvo.ir/", last_seen));
  EXPECT_EQ(backend.refresh_arg, OLD_REFRESH);
  EXPECT_EQ(backend.mint_arg, ACCESS) << "the ticket is minted with the refreshed access token";
  // A refresh grant carries no user, so user-42 has to come from the record that was loaded.
  expect_stored(backend.stored_json, STORED_USER, NEW_REFRESH);
}

TEST(StartHandoff, TicketFailureKeepsTheRefreshedRecord) {
  Script s = good_script();
  s.minted = std::unexpected(NetErrorKind::Network);
  ScriptedBackend backend(std::move(s));
  std::atomic<std::int64_t> last_seen{0};
  const auto outcome = start_handoff(backend, "https://app.lumvo.ir/", last_seen);
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(outcome.error(), StartStatus::Offline);
  // The start reports Offline, yet the vault already holds the new token, ready for the next
  // attempt.
  expect_stored(backend.stored_json, STORED_USER, NEW_REFRESH);
}

// The baseline is a plain overwrite, not a maximum: 5000 gives way to a marker of 0. The empty
// vault ends the start early, which does not matter for this value.
TEST(StartHandoff, BaselineReplacesEvenALargerValue) {
  Script s = good_script();
  s.marker = 0;
  s.loaded = std::optional<shared_signin::SharedRecord>{};
  ScriptedBackend backend(std::move(s));
  std::atomic<std::int64_t> last_seen{5'000};
  (void)start_handoff(backend, "https://app.lumvo.ir/", last_seen);
  EXPECT_EQ(last_seen.load(), 0);
}

// One row of the sign-out table. The result is true when a record was removed, false when there
// was none, or an error.
struct SignOutCase {
  const char* name;
  Script script;
  std::expected<bool, SigninError> result;
  Calls calls;
};

TEST(SignOutEverywhere, LogsOutOnlyWithARecordAndWritesTheMarkerOnlyAfterADelete) {
  // Returns a changed copy of the good script, so a row can state its one difference in place.
  auto with = [](auto change) {
    Script s = good_script();
    change(s);
    return s;
  };
  const auto none = std::optional<shared_signin::SharedRecord>{};
  // Without a record there is no token to log out with, but the delete and the marker still
  // follow. If the delete fails, the marker is left unwritten, with or without a record. The
  // logout call returns nothing, so its outcome cannot hold back the delete.
  SignOutCase cases[] = {
      {"record removed", good_script(), true, {"lock", "load", "logout", "delete", "write-marker", "unlock"}},
      {"no record", with([&](Script& s) { s.loaded = none; }), false,
       {"lock", "load", "delete", "write-marker", "unlock"}},
      {"lock held elsewhere", with([](Script& s) { s.lock_error = shared_signin::LockTimeout{}; }),
       std::unexpected(BUSY), {"lock"}},
      {"lock error", with([](Script& s) { s.lock_error = shared_signin::LockIo{"read-only"}; }),
       std::unexpected(BUSY), {"lock"}},
      {"vault unreadable", with([](Script& s) { s.loaded = std::unexpected(std::string("locked")); }),
       std::unexpected(NO_VAULT), {"lock", "load", "unlock"}},
      {"delete fails", with([](Script& s) { s.delete_fails = true; }), std::unexpected(NO_VAULT),
       {"lock", "load", "logout", "delete", "unlock"}},
      {"delete fails without record",
       with([&](Script& s) {
         s.loaded = none;
         s.delete_fails = true;
       }),
       std::unexpected(NO_VAULT), {"lock", "load", "delete", "unlock"}},
  };
  for (SignOutCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedBackend backend(std::move(c.script));
    EXPECT_EQ(sign_out_everywhere(backend), c.result);
    EXPECT_EQ(backend.calls, c.calls);
  }
}

TEST(SignOutEverywhere, LogsOutWithTheStoredRefreshToken) {
  ScriptedBackend backend(good_script());
  ASSERT_TRUE(sign_out_everywhere(backend));
  // The operation is given only the backend, so the token it logs out with must be the one it
  // loaded.
  EXPECT_EQ(backend.logout_arg, OLD_REFRESH);
}

enum class Job { Mint, Adopt };

// One row for either job. The input is an access token for Mint and a ticket for Adopt.
struct JobCase {
  const char* name;
  Job job;
  std::string input;
  Script script;
  std::expected<void, SigninError> result;
  Calls calls;
};

// Both jobs take a backend and a string and return the same type, which lets one table and one
// loop serve them.
std::expected<void, SigninError> run(Job job, SigninBackend& backend, const std::string& input) {
  return job == Job::Mint ? mint_shared_record(backend, input) : adopt_shared_record(backend, input);
}

std::vector<JobCase> job_cases() {
  std::vector<JobCase> cases;
  auto add = [&cases](const char* name, Job job, std::string input, auto change,
                      std::expected<void, SigninError> result, Calls calls) {
    Script s = good_script();
    change(s);
    cases.push_back({name, job, std::move(input), std::move(s), result, std::move(calls)});
  };
  const auto same = [](Script&) {};
  // Takes whatever error type SigninError can be built from, so plain and wrapped errors are
  // written alike in the rows.
  const auto fail = [](auto error) { return std::expected<void, SigninError>(std::unexpected(error)); };
  // The full chain: the access token buys a ticket, the ticket is exchanged for a grant, and the
  // grant is stored, all under one lock.
  add("mint written", Job::Mint, ACCESS, same, {}, {"lock", "mint", "exchange", "store", "unlock"});
  // Blank input is turned away before the lock is taken, hence the empty call list.
  add("mint empty token", Job::Mint, "", same, fail(other_error(BAD_TOKEN)), {});
  add("mint spaces only", Job::Mint, " \t\n ", same, fail(other_error(BAD_TOKEN)), {});
  // The bytes are U+3000 and U+00A0 in UTF-8, so a check for ASCII blanks alone would let them
  // through.
  add("mint Unicode spaces only", Job::Mint, "\xE3\x80\x80\xC2\xA0", same, fail(other_error(BAD_TOKEN)), {});
  add("mint lock busy", Job::Mint, ACCESS, [](Script& s) { s.lock_error = shared_signin::LockTimeout{}; },
      fail(BUSY), {"lock"});
  add("mint ticket refused", Job::Mint, ACCESS,
      [](Script& s) { s.minted = std::unexpected(NetErrorKind::Unauthorized); }, fail(REFUSED),
      {"lock", "mint", "unlock"});
  // Unreachable and unusable stay separate errors here, unlike in a start, where both are Offline.
  add("mint ticket unreachable", Job::Mint, ACCESS,
      [](Script& s) { s.minted = std::unexpected(NetErrorKind::Network); }, fail(other_error(UNAVAILABLE)),
      {"lock", "mint", "unlock"});
  add("mint ticket unusable", Job::Mint, ACCESS,
      [](Script& s) { s.minted = std::unexpected(NetErrorKind::BadResponse); }, fail(other_error(BAD_REPLY)),
      {"lock", "mint", "unlock"});
  add("mint exchange refused", Job::Mint, ACCESS,
      [](Script& s) { s.exchanged = std::unexpected(NetErrorKind::Unauthorized); }, fail(REFUSED),
      {"lock", "mint", "exchange", "unlock"});
  // A grant that breaks the record's rules is reported as NO_VAULT without a "store" call, so bad
  // data does not reach the vault.
  add("mint grant user out of rule", Job::Mint, ACCESS,
      [](Script& s) { s.exchanged = shared_signin::SessionGrant{"user.7", "at", NEW_REFRESH}; }, fail(NO_VAULT),
      {"lock", "mint", "exchange", "unlock"});
  add("mint grant token too short", Job::Mint, ACCESS,
      [](Script& s) { s.exchanged = shared_signin::SessionGrant{"user-7", "at", "short"}; }, fail(NO_VAULT),
      {"lock", "mint", "exchange", "unlock"});
  add("mint store fails", Job::Mint, ACCESS, [](Script& s) { s.store_fails = true; }, fail(NO_VAULT),
      {"lock", "mint", "exchange", "store", "unlock"});
  // Adopting starts from a ticket that already exists, so the chain is the same without "mint".
  add("adopt written", Job::Adopt, TICKET, same, {}, {"lock", "exchange", "store", "unlock"});
  // The blank check is shared in effect, but the error names the kind of input: bad-ticket here,
  // bad-token for Mint.
  add("adopt spaces only", Job::Adopt, "  ", same, fail(other_error(BAD_TICKET)), {});
  add("adopt lock error", Job::Adopt, TICKET, [](Script& s) { s.lock_error = shared_signin::LockIo{"x"}; },
      fail(BUSY), {"lock"});
  add("adopt exchange unusable", Job::Adopt, TICKET,
      [](Script& s) { s.exchanged = std::unexpected(NetErrorKind::BadResponse); }, fail(other_error(BAD_REPLY)),
      {"lock", "exchange", "unlock"});
  add("adopt exchange unreachable", Job::Adopt, TICKET,
      [](Script& s) { s.exchanged = std::unexpected(NetErrorKind::Network); }, fail(other_error(UNAVAILABLE)),
      {"lock", "exchange", "unlock"});
  add("adopt store fails", Job::Adopt, TICKET, [](Script& s) { s.store_fails = true; }, fail(NO_VAULT),
      {"lock", "exchange", "store", "unlock"});
  return cases;
}

// None of the expected lists holds "delete", even where the platform refuses: these jobs leave an
// existing entry alone, unlike a start.
TEST(RecordJobs, EveryOutcomeMakesItsCallsInOrderAndNeverDeletesTheEntry) {
  for (JobCase& c : job_cases()) {
    SCOPED_TRACE(c.name);
    ScriptedBackend backend(std::move(c.script));
    EXPECT_EQ(run(c.job, backend, c.input), c.result);
    EXPECT_EQ(backend.calls, c.calls);
  }
}

TEST(RecordJobs, InputsGoOutUntrimmedAndTheGrantIsStored) {
  // White space decides only whether the input is blank. The padded text itself is what must be
  // sent on, byte for byte.
  const std::string padded_access = "  " + ACCESS + "\n";
  ScriptedBackend minting(good_script());
  ASSERT_TRUE(mint_shared_record(minting, padded_access));
  EXPECT_EQ(minting.mint_arg, padded_access);
  EXPECT_EQ(minting.exchange_arg, TICKET) << "the minted ticket is the one exchanged";
  // These jobs load no record first, so the user comes from the grant.
  expect_stored(minting.stored_json, "user-7", NEW_REFRESH);

  const std::string padded_ticket = " " + TICKET + " ";
  ScriptedBackend adopting(good_script());
  ASSERT_TRUE(adopt_shared_record(adopting, padded_ticket));
  EXPECT_EQ(adopting.exchange_arg, padded_ticket);
  expect_stored(adopting.stored_json, "user-7", NEW_REFRESH);
}

TEST(SigninMessages, StartLines) {
  // The line shows nothing of the URL it is given; a real hand-off URL carries the ticket.
  const std::string handoff = start_message(std::string("https://x/"));
  EXPECT_EQ(handoff, "start: shared session \u2192 ticket hand-off");
  // The size counts bytes: 22 before the arrow, 3 for the arrow in UTF-8 and 16 after it make 41,
  // though the line has only 39 characters.
  EXPECT_EQ(handoff.size(), 41u);
  const std::pair<StartStatus, const char*> fallbacks[] = {
      {StartStatus::NoRecord, "start: own sign-in (no-record)"}, {StartStatus::Refused, "start: own sign-in (refused)"},
      {StartStatus::Offline, "start: own sign-in (offline)"},    {StartStatus::Busy, "start: own sign-in (busy)"},
      {StartStatus::NoVault, "start: own sign-in (no-vault)"},
  };
  for (const auto& [status, line] : fallbacks) EXPECT_EQ(start_message(std::unexpected(status)), line);
}

TEST(SigninMessages, JobLines) {
  // An empty brace is the success value of an expected<void>, so no error word appears.
  EXPECT_EQ(mint_message({}), "mint: shared record written");
  EXPECT_EQ(mint_message(std::unexpected(other_error(BAD_TOKEN))), "mint: bad-token");
  EXPECT_EQ(mint_message(std::unexpected(REFUSED)), "mint: refused");
  EXPECT_EQ(adopt_message({}), "adopt: shared record written");
  EXPECT_EQ(adopt_message(std::unexpected(other_error(BAD_TICKET))), "adopt: bad-ticket");
  // The bool has the meaning that sign_out_everywhere gives it, so finding no record is reported
  // as a plain result and not as an error word.
  EXPECT_EQ(forget_message(true), "forget: record removed");
  EXPECT_EQ(forget_message(false), "forget: no record");
  EXPECT_EQ(forget_message(std::unexpected(BUSY)), "forget: busy");
  EXPECT_EQ(forget_message(std::unexpected(NO_VAULT)), "forget: no-vault");
}

}  // namespace
}  // namespace quillnest::signin
