/*
 * Fixes the words for sign-in errors and start statuses, and the two mappings that lead from a
 * network error kind to them. The mappings differ in detail: an unusable reply keeps its own error
 * in one and counts as offline in the other.
 */
#include <gtest/gtest.h>

#include "signin/signin_error.hpp"

namespace quillnest::signin {
namespace {

using shared_signin::NetErrorKind;

TEST(SigninErrorWord, EveryVariantHasItsWord) {
  // Three errors stand by themselves, while the other four are reasons wrapped by other_error; the
  // word shows the reason alone, without a sign of the wrapping.
  const std::pair<SigninError, std::string_view> cases[] = {
      {BUSY, "busy"},
      {REFUSED, "refused"},
      {NO_VAULT, "no-vault"},
      {other_error(UNAVAILABLE), "unavailable"},
      {other_error(BAD_REPLY), "bad-reply"},
      {other_error(BAD_TOKEN), "bad-token"},
      {other_error(BAD_TICKET), "bad-ticket"},
  };
  for (const auto& [error, word] : cases) EXPECT_EQ(signin_error_word(error), word);
}

TEST(SigninErrorWord, NetworkFailuresMapByKind) {
  EXPECT_EQ(signin_error_from(NetErrorKind::Unauthorized), REFUSED);
  EXPECT_EQ(signin_error_from(NetErrorKind::Network), other_error(UNAVAILABLE));
  EXPECT_EQ(signin_error_from(NetErrorKind::BadResponse), other_error(BAD_REPLY));
}

TEST(StartStatusWord, EveryVariantHasItsWord) {
  const std::pair<StartStatus, std::string_view> cases[] = {
      {StartStatus::NoRecord, "no-record"}, {StartStatus::Refused, "refused"}, {StartStatus::Offline, "offline"},
      {StartStatus::Busy, "busy"},          {StartStatus::NoVault, "no-vault"},
  };
  for (const auto& [status, word] : cases) EXPECT_EQ(start_status_word(status), word);
}

TEST(StartStatusWord, OnlyUnauthorizedIsRefusedEverythingElseOffline) {
  EXPECT_EQ(start_status_from(NetErrorKind::Unauthorized), StartStatus::Refused);
  EXPECT_EQ(start_status_from(NetErrorKind::Network), StartStatus::Offline);
  // Here the BadResponse kind shares a status with Network, whereas signin_error_from keeps the
  // two apart.
  EXPECT_EQ(start_status_from(NetErrorKind::BadResponse), StartStatus::Offline);
}

}  // namespace
}  // namespace quillnest::signin
