// The sign-in directory opened for use. Without XDG_RUNTIME_DIR its name is predictable in the shared
// temporary folder, so another local user may have made it first: only a real directory of this user,
// never one reached through a link, is used.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "unique_fd.hpp"

namespace shared_signin::detail {

// For readers: the directory as it stands, nothing created or changed. The error text says why it
// cannot be used (missing, a link, no directory, another user's).
std::expected<UniqueFd, std::string> open_own_dir(const std::filesystem::path& dir);
// For writers: made when missing (its parents 0777 before the umask, itself 0700) and closed to group
// and others (0700); refused, with the error text, when it is not ours or stays open to others' writes.
std::expected<UniqueFd, std::string> open_private_dir(const std::filesystem::path& dir);

}  // namespace shared_signin::detail
