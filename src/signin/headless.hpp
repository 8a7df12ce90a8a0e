// The two headless command-line modes: which one the command line asks for, and the console
// line and exit status of each answer.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "signin/signin_error.hpp"

namespace quillnest::signin {

enum class HeadlessMode { State, SignOut };

// The mode named anywhere on the command line (program name included), whole words compared
// byte for byte; the state option wins when both are given.
std::optional<HeadlessMode> headless_mode(const std::vector<std::string>& args);

struct ConsoleAnswer {
  int fd = 1;
  std::string line;  // with its line feed
  int status = 0;
};

ConsoleAnswer headless_state_answer(bool signed_in);
ConsoleAnswer headless_signout_answer(const std::expected<bool, SigninError>& outcome);

}  // namespace quillnest::signin
