/*
 * Guards work between processes by the existence of the file device.lock in the sign-in directory.
 * acquire_device_lock prepares the directory, then loops: create the file, else test the one found
 * there for staleness and take it over, else sleep and retry until the time-out. The DeviceLock it
 * returns owns the file and removes it on release or destruction.
 */
#include "shared_signin/dir.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "own_dir.hpp"
#include "stale_lock.hpp"

namespace shared_signin {

namespace {

std::string os_error_text(int error) { return std::error_code(error, std::system_category()).message(); }

// The staleness test on the file at the path, and its takeover when stale.
detail::StaleTakeover check_existing_lock(const std::filesystem::path& lock_path) {
  struct stat found{};
  // A file that vanished since the failed create also counts as busy; the caller then retries the
  // create after a sleep, unless its time is up.
  if (::stat(lock_path.c_str(), &found) != 0) return detail::StaleTakeover::Busy;
  timespec now{};
  if (::clock_gettime(CLOCK_REALTIME, &now) != 0) return detail::StaleTakeover::Busy;
  if (!detail::is_stale(found.st_mtim, now)) return detail::StaleTakeover::Busy;
  return detail::take_stale_lock(lock_path, found);
}

}  // namespace

DeviceLock::DeviceLock(std::filesystem::path path) : m_path(std::move(path)), m_held(true) {}

// The source gives up m_held, so its destructor leaves the file to the new owner.
DeviceLock::DeviceLock(DeviceLock&& other) noexcept
    : m_path(std::move(other.m_path)), m_held(std::exchange(other.m_held, false)) {}

DeviceLock& DeviceLock::operator=(DeviceLock&& other) noexcept {
  if (this != &other) {
    // Must come before m_path is overwritten, or the file held so far would stay behind.
    release();
    m_path = std::move(other.m_path);
    m_held = std::exchange(other.m_held, false);
  }
  return *this;
}

DeviceLock::~DeviceLock() { release(); }

void DeviceLock::release() {
  if (!m_held) return;
  ::unlink(m_path.c_str());
  m_held = false;
}

std::expected<DeviceLock, LockError> acquire_device_lock(const std::filesystem::path& dir,
                                                         std::chrono::nanoseconds timeout) {
  // Checked and closed to others once; every name in it is then ours alone to change.
  const auto dir_fd = detail::open_private_dir(dir);
  if (!dir_fd) return std::unexpected(LockIo{dir_fd.error()});
  const std::filesystem::path lock_path = dir / "device.lock";
  const auto start = std::chrono::steady_clock::now();
  while (true) {
    // O_EXCL makes the test and the creation one step, so two processes racing here cannot both
    // create the file.
    const int fd = ::open(lock_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
      detail::write_pid(fd);
      ::close(fd);
      return DeviceLock(lock_path);
    }
    if (errno == EINTR) continue;
    if (errno != EEXIST) return std::unexpected(LockIo{os_error_text(errno)});
    const auto stale = check_existing_lock(lock_path);
    if (stale == detail::StaleTakeover::Taken) return DeviceLock(lock_path);
    if (stale == detail::StaleTakeover::Gone) continue;
    // Checked after an attempt, so even a zero time-out tries once.
    if (std::chrono::steady_clock::now() - start >= timeout) return std::unexpected(LockTimeout{});
    std::this_thread::sleep_for(LOCK_RETRY_DELAY);
  }
}

}  // namespace shared_signin
