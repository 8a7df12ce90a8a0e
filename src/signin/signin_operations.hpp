// The sign-in operations as the order of their library calls, over a backend; the wrappers in
// signin_startup.cpp and signin_jobs.cpp bind them to the real library and log their line.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "signin/signin_backend.hpp"
#include "signin/signin_error.hpp"

namespace quillnest::signin {

// The session address of a ticket hand-off, or why it fell back. The marker baseline goes into
// last_seen before the lock is tried; the lock is released before this returns.
std::expected<std::string, StartStatus> start_handoff(SigninBackend& backend, std::string_view start_url,
                                                      std::atomic<std::int64_t>& last_seen);
// True when a record was read (and removed), false when there was none. Only Busy or NoVault.
std::expected<bool, SigninError> sign_out_everywhere(SigninBackend& backend);
// A shared record from the page's access token: ticket minted, then exchanged, then stored.
std::expected<void, SigninError> mint_shared_record(SigninBackend& backend, const std::string& access_token);
// A shared record from a ticket that another app shared.
std::expected<void, SigninError> adopt_shared_record(SigninBackend& backend, const std::string& ticket);

// The one log message of each operation.
std::string start_message(const std::expected<std::string, StartStatus>& outcome);
std::string mint_message(const std::expected<void, SigninError>& outcome);
std::string adopt_message(const std::expected<void, SigninError>& outcome);
std::string forget_message(const std::expected<bool, SigninError>& outcome);

}  // namespace quillnest::signin
