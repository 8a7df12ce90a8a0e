#include "stale_lock.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <string>

#include "shared_signin/dir.hpp"
#include "write_all.hpp"

namespace shared_signin::detail {

namespace {

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
         a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

bool is_file_at(const std::filesystem::path& path, const struct stat& found) {
  struct stat now{};
  return ::stat(path.c_str(), &now) == 0 && same_file(now, found);
}

std::filesystem::path side_path(const std::filesystem::path& lock_path, const char* kind) {
  static std::atomic<unsigned> counter{0};
  return lock_path.parent_path() / (lock_path.filename().string() + "." + kind + "." + std::to_string(::getpid()) +
                                    "." + std::to_string(counter.fetch_add(1)));
}

bool exchange(const std::filesystem::path& a, const std::filesystem::path& b) {
  return ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0;
}

}  // namespace

void write_pid(int fd) { write_all(fd, std::to_string(::getpid()) + "\n"); }

bool is_stale(const timespec& modified, const timespec& now) {
  if (now.tv_sec < modified.tv_sec || (now.tv_sec == modified.tv_sec && now.tv_nsec < modified.tv_nsec)) {
    return false;
  }
  time_t seconds = now.tv_sec - modified.tv_sec;
  long nanos = now.tv_nsec - modified.tv_nsec;
  if (nanos < 0) --seconds, nanos += 1'000'000'000;
  const time_t limit = LOCK_STALE_AFTER.count();
  return seconds > limit || (seconds == limit && nanos > 0);
}

StaleTakeover take_stale_lock(const std::filesystem::path& lock_path, const struct stat& found) {
  struct stat entry{};
  if (::lstat(lock_path.c_str(), &entry) == 0 && S_ISDIR(entry.st_mode)) return StaleTakeover::Busy;
  const std::filesystem::path ours = side_path(lock_path, "new");
  const int fd = ::open(ours.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return StaleTakeover::Busy;
  write_pid(fd);
  ::close(fd);
  // Our fresh file and the old one trade names in one step, so the lock path is never empty and no
  // contender can create a lock there meanwhile; the old file, now under our side name, is then
  // checked: a fresh lock that replaced the stale one after our test is traded back, not deleted.
  if (!exchange(ours, lock_path)) {
    const int error = errno;
    ::unlink(ours.c_str());
    if (error == EINVAL) return remove_stale_lock_aside(lock_path, found) ? StaleTakeover::Gone : StaleTakeover::Busy;
    return error == ENOENT ? StaleTakeover::Gone : StaleTakeover::Busy;
  }
  const bool was_stale_one = is_file_at(ours, found);
  if (!was_stale_one) exchange(ours, lock_path);  // fails only when a release emptied the path meanwhile
  ::unlink(ours.c_str());
  return was_stale_one ? StaleTakeover::Taken : StaleTakeover::Busy;
}

bool remove_stale_lock_aside(const std::filesystem::path& lock_path, const struct stat& found) {
  const std::filesystem::path aside = side_path(lock_path, "stale");
  if (::rename(lock_path.c_str(), aside.c_str()) != 0) return errno == ENOENT;
  if (is_file_at(aside, found) && ::unlink(aside.c_str()) == 0) return true;
  ::link(aside.c_str(), lock_path.c_str());  // never replaces a lock that took the free path meanwhile
  ::unlink(aside.c_str());
  return false;
}

}  // namespace shared_signin::detail
