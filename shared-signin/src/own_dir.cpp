#include "own_dir.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace shared_signin::detail {

namespace {

std::unexpected<std::string> os_error(int error) {
  return std::unexpected(std::error_code(error, std::system_category()).message());
}

// "a/b/" names the directory b, as "a/b" does.
std::filesystem::path without_trailing_slash(const std::filesystem::path& dir) {
  return dir.has_filename() || !dir.has_parent_path() ? dir : dir.parent_path();
}

UniqueFd open_dir_no_link(const std::filesystem::path& dir) {
  return UniqueFd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

std::expected<void, std::string> make_dir(const std::filesystem::path& dir) {
  if (dir.has_parent_path()) {
    std::error_code error;
    std::filesystem::create_directories(dir.parent_path(), error);
    if (error) return std::unexpected(error.message());
  }
  // Made closed to others from the start, so no other user can put anything in it meanwhile.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return os_error(errno);
  return {};
}

// A directory of ours that even we cannot open (made under a umask that took our own bits): give
// them back. The link and owner tests are made again on the opened directory.
void unlock_own_dir(const std::filesystem::path& dir) {
  struct stat entry{};
  if (::lstat(dir.c_str(), &entry) == 0 && S_ISDIR(entry.st_mode) && entry.st_uid == ::geteuid()) {
    ::chmod(dir.c_str(), 0700);
  }
}

std::expected<UniqueFd, std::string> checked_dir(UniqueFd fd, bool make_private) {
  struct stat info{};
  if (::fstat(fd.get(), &info) != 0) return os_error(errno);
  if (info.st_uid != ::geteuid()) return os_error(EPERM);
  if (make_private && (info.st_mode & 0777) != 0700 && ::fchmod(fd.get(), 0700) != 0 &&
      (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    return os_error(errno);
  }
  return fd;
}

}  // namespace

std::expected<UniqueFd, std::string> open_own_dir(const std::filesystem::path& dir) {
  UniqueFd fd = open_dir_no_link(without_trailing_slash(dir));
  if (!fd) return os_error(errno);
  return checked_dir(std::move(fd), false);
}

std::expected<UniqueFd, std::string> open_private_dir(const std::filesystem::path& dir) {
  const std::filesystem::path path = without_trailing_slash(dir);
  if (auto made = make_dir(path); !made) return std::unexpected(made.error());
  UniqueFd fd = open_dir_no_link(path);
  if (!fd && errno == EACCES) {
    unlock_own_dir(path);
    fd = open_dir_no_link(path);
  }
  if (!fd) return os_error(errno);
  return checked_dir(std::move(fd), true);
}

}  // namespace shared_signin::detail
