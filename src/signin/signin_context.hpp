// What every sign-in operation runs with; built afresh by each run and dropped at its end.
#pragma once

#include <chrono>
#include <filesystem>

#include "shared_signin/net.hpp"
#include "shared_signin/vault.hpp"

namespace quillnest::signin {

struct SigninContext {
  shared_signin::VaultIds vault;
  std::filesystem::path dir;
  std::chrono::nanoseconds lock_timeout;
  shared_signin::HttpClient client;
};

// The context for the given sign-in directory, with the shared lock time-out.
SigninContext make_signin_context(std::filesystem::path dir);

}  // namespace quillnest::signin
