// The marker file itself; its text and the clock are in marker.cpp.
#include "shared_signin/marker.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>

#include "own_dir.hpp"
#include "write_all.hpp"

namespace shared_signin {

namespace {

using detail::UniqueFd;

constexpr const char* MARKER_NAME = "signed-out-at";

// Never through a link, and never waiting on a pipe put in the file's place.
constexpr int NO_LINK_NO_WAIT = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;

bool is_own_regular_file(int fd) {
  struct stat info{};
  return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid();
}

// The marker's bytes, or nullopt when it is missing, no regular file of ours or unreadable.
std::optional<std::string> read_marker(int dir_fd) {
  const UniqueFd fd(::openat(dir_fd, MARKER_NAME, O_RDONLY | NO_LINK_NO_WAIT));
  if (!fd || !is_own_regular_file(fd.get())) return std::nullopt;
  std::string content;
  char buffer[4096];
  while (true) {
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    if (got == 0) return content;
    content.append(buffer, static_cast<std::size_t>(got));
  }
}

std::int64_t marker_value(int dir_fd) {
  const auto content = read_marker(dir_fd);
  return content ? parse_signed_out_at(*content) : 0;
}

// The marker opened empty for writing. A link, a pipe or another user's file in its place (left from
// a time the directory was open to others) is removed and the file made afresh.
UniqueFd open_marker_for_writing(int dir_fd) {
  UniqueFd fd(::openat(dir_fd, MARKER_NAME, O_WRONLY | O_CREAT | NO_LINK_NO_WAIT, 0666));
  const int error = errno;
  if (fd && is_own_regular_file(fd.get())) return ::ftruncate(fd.get(), 0) == 0 ? std::move(fd) : UniqueFd();
  // Any other failure (no descriptors left, say) keeps the marker that is there.
  if (!fd && error != ELOOP && error != ENXIO && error != EACCES) return {};
  fd.reset();
  if (::unlinkat(dir_fd, MARKER_NAME, 0) != 0 && errno != ENOENT) return {};
  return UniqueFd(::openat(dir_fd, MARKER_NAME, O_WRONLY | O_CREAT | O_EXCL | NO_LINK_NO_WAIT, 0666));
}

}  // namespace

std::int64_t read_signed_out_at(const std::filesystem::path& dir) {
  // A marker that another user could have written is no sign-out of ours.
  const auto dir_fd = detail::open_own_dir(dir);
  return dir_fd ? marker_value(dir_fd->get()) : 0;
}

void write_signed_out_marker(const std::filesystem::path& dir) {
  const auto dir_fd = detail::open_private_dir(dir);
  if (!dir_fd) return;
  const std::int64_t previous = marker_value(dir_fd->get());
  // At the maximum the marker keeps its value rather than wrap around to the most negative stamp.
  const std::int64_t next = previous == INT64_MAX ? previous : previous + 1;
  const std::int64_t value = std::max(now_millis(), next);
  const UniqueFd fd = open_marker_for_writing(dir_fd->get());
  if (fd) detail::write_all(fd.get(), std::to_string(value) + "\n");
}

}  // namespace shared_signin
