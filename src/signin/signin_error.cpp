/*
 * Turns failure kinds into fixed words, and maps network errors to one error type for the page
 * operations and another for start-up. Each switch leaves one case to the return after it, so
 * every function ends in a value.
 */
#include "signin/signin_error.hpp"

namespace quillnest::signin {

using shared_signin::NetErrorKind;

std::string_view signin_error_word(const SigninError& error) {
  switch (error.kind) {
    case SigninErrorKind::Busy: return "busy";
    case SigninErrorKind::Refused: return "refused";
    case SigninErrorKind::NoVault: return "no-vault";
    case SigninErrorKind::Other: break;
  }
  return error.text;
}

SigninError signin_error_from(NetErrorKind kind) {
  switch (kind) {
    case NetErrorKind::Unauthorized: return REFUSED;
    case NetErrorKind::Network: return other_error(UNAVAILABLE);
    case NetErrorKind::BadResponse: break;
  }
  return other_error(BAD_REPLY);
}

std::string_view start_status_word(StartStatus status) {
  switch (status) {
    case StartStatus::NoRecord: return "no-record";
    case StartStatus::Refused: return "refused";
    case StartStatus::Offline: return "offline";
    case StartStatus::Busy: return "busy";
    case StartStatus::NoVault: break;
  }
  return "no-vault";
}

StartStatus start_status_from(NetErrorKind kind) {
  // BadResponse counts as Offline here, while signin_error_from keeps it apart as "bad-reply". The
  // choice matters: start_failure deletes the stored record on Refused only.
  return kind == NetErrorKind::Unauthorized ? StartStatus::Refused : StartStatus::Offline;
}

}  // namespace quillnest::signin
