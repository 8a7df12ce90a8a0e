/*
 * Checks the command-line side of sign-in: which headless mode a list of arguments selects, and
 * what is then printed. An answer is plain data made of a file descriptor, a line and an exit
 * status, so these tests compare it without starting a process or capturing output.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "signin/headless.hpp"

namespace quillnest::signin {
namespace {

using Args = std::vector<std::string>;

// An option counts only when a whole argument equals it, at whatever position, the program name
// included. State is chosen over sign-out in both orders, so a command line with both words
// reports and does not sign out. No match gives nullopt, as does an empty list.
TEST(HeadlessMode, OptionsAreWholeWordsAnywhereAndStateWins) {
  struct Case {
    const char* name;
    Args args;
    std::optional<HeadlessMode> mode;
  };
  const Case cases[] = {
      {"no arguments at all", {}, std::nullopt},
      {"program name only", {"lumvo-quillnest"}, std::nullopt},
      {"start address only", {"lumvo-quillnest", "https://app.lumvo.ir/x"}, std::nullopt},
      {"sign-out first", {"lumvo-quillnest", "--lumvo-signout"}, HeadlessMode::SignOut},
      {"sign-out third", {"lumvo-quillnest", "https://app.lumvo.ir/", "x", "--lumvo-signout"}, HeadlessMode::SignOut},
      {"state alone", {"lumvo-quillnest", "--lumvo-signin-state"}, HeadlessMode::State},
      {"both, sign-out first", {"p", "--lumvo-signout", "--lumvo-signin-state"}, HeadlessMode::State},
      {"both, state first", {"p", "--lumvo-signin-state", "--lumvo-signout"}, HeadlessMode::State},
      {"the program name counts", {"--lumvo-signout"}, HeadlessMode::SignOut},
      {"upper case", {"p", "--LUMVO-SIGNOUT", "--Lumvo-Signin-State"}, std::nullopt},
      {"with a value", {"p", "--lumvo-signout=1", "--lumvo-signin-state=yes"}, std::nullopt},
      {"with an empty value", {"p", "--lumvo-signout="}, std::nullopt},
      {"cut short", {"p", "--lumvo-signou", "--lumvo-signin-stat", "--lumvo-signin"}, std::nullopt},
      {"longer", {"p", "--lumvo-signoutx", "--lumvo-signin-states"}, std::nullopt},
      {"white space around", {"p", " --lumvo-signout", "--lumvo-signin-state\n"}, std::nullopt},
      {"one dash", {"p", "-lumvo-signout"}, std::nullopt},
      {"state-like, real sign-out later", {"p", "--lumvo-signin-state=1", "--lumvo-signout"}, HeadlessMode::SignOut},
  };
  for (const Case& c : cases) EXPECT_EQ(headless_mode(c.args), c.mode) << c.name;
}

TEST(HeadlessMode, ComparesEveryByteIncludingEmbeddedNul) {
  std::string word = "--lumvo-signout";
  // The word is now 16 bytes, one more than the option. A comparison that stopped at the NUL, as
  // strcmp does, would take the two as equal.
  word.push_back('\0');
  EXPECT_EQ(headless_mode({"p", word}), std::nullopt);
}

TEST(HeadlessAnswer, StateIsOneLineOnStandardOutputWithStatusZero) {
  const ConsoleAnswer in = headless_state_answer(true);
  EXPECT_EQ(in.fd, 1);
  EXPECT_EQ(in.line, "shared sign-in: signed in\n");
  EXPECT_EQ(in.status, 0);
  // Signed out is a valid answer and not a failure, so the status stays 0 and a script has to read
  // the line to tell the two states apart.
  const ConsoleAnswer out = headless_state_answer(false);
  EXPECT_EQ(out.fd, 1);
  EXPECT_EQ(out.line, "shared sign-in: signed out\n");
  EXPECT_EQ(out.status, 0);
}

TEST(HeadlessAnswer, SignOutSuccessOnStandardOutputFailureOnStandardErrorWithTwo) {
  struct Case {
    // True means a record was removed and false that there was none; both count as success. An
    // error goes to descriptor 2 with status 2 and its word in brackets.
    std::expected<bool, SigninError> outcome;
    int fd;
    const char* line;
    int status;
  };
  const Case cases[] = {
      {true, 1, "shared sign-in: signed out (record removed)\n", 0},
      {false, 1, "shared sign-in: signed out (no record)\n", 0},
      {std::unexpected(BUSY), 2, "shared sign-in: sign-out failed (busy)\n", 2},
      {std::unexpected(REFUSED), 2, "shared sign-in: sign-out failed (refused)\n", 2},
      {std::unexpected(NO_VAULT), 2, "shared sign-in: sign-out failed (no-vault)\n", 2},
      {std::unexpected(other_error(UNAVAILABLE)), 2, "shared sign-in: sign-out failed (unavailable)\n", 2},
  };
  for (const Case& c : cases) {
    const ConsoleAnswer answer = headless_signout_answer(c.outcome);
    EXPECT_EQ(answer.fd, c.fd) << c.line;
    EXPECT_EQ(answer.line, c.line);
    EXPECT_EQ(answer.status, c.status) << c.line;
  }
}

}  // namespace
}  // namespace quillnest::signin
