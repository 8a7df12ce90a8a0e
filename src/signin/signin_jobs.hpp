// The blocking jobs behind the sign-in page commands, and the sign-out everywhere of the
// headless mode. Each builds its own context; each job logs its one line.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "signin/signin_context.hpp"
#include "signin/signin_error.hpp"

namespace quillnest::signin {

// A boolean, or the error's word.
using JobResult = std::expected<bool, std::string>;

std::expected<bool, SigninError> sign_out_everywhere(const SigninContext& context);

JobResult signin_mint_job(const std::filesystem::path& dir, const std::string& access_token);
JobResult signin_adopt_job(const std::filesystem::path& dir, const std::string& ticket);
JobResult signin_forget_job(const std::filesystem::path& dir);

}  // namespace quillnest::signin
