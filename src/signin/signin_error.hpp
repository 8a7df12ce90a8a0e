// Why a sign-in operation failed, and why the start-up hand-off fell back, as the words the page,
// the log and the console see.
#pragma once

#include <string_view>

#include "shared_signin/net.hpp"

namespace quillnest::signin {

enum class SigninErrorKind { Busy, Refused, NoVault, Other };

struct SigninError {
  SigninErrorKind kind = SigninErrorKind::Other;
  std::string_view text;  // Other only: one of the fixed texts below
  bool operator==(const SigninError&) const = default;
};

inline constexpr std::string_view UNAVAILABLE = "unavailable";
inline constexpr std::string_view BAD_REPLY = "bad-reply";
inline constexpr std::string_view BAD_TOKEN = "bad-token";
inline constexpr std::string_view BAD_TICKET = "bad-ticket";

inline constexpr SigninError BUSY{SigninErrorKind::Busy, {}};
inline constexpr SigninError REFUSED{SigninErrorKind::Refused, {}};
inline constexpr SigninError NO_VAULT{SigninErrorKind::NoVault, {}};
constexpr SigninError other_error(std::string_view fixed_text) { return {SigninErrorKind::Other, fixed_text}; }

// "busy", "refused", "no-vault", or the carried text.
std::string_view signin_error_word(const SigninError& error);
SigninError signin_error_from(shared_signin::NetErrorKind kind);

enum class StartStatus { NoRecord, Refused, Offline, Busy, NoVault };

std::string_view start_status_word(StartStatus status);
// Refused for 401/403, Offline for every other failure of the refresh or the ticket call.
StartStatus start_status_from(shared_signin::NetErrorKind kind);

}  // namespace quillnest::signin
