// The per-user sign-in directory shared with the maker's other apps: its path rule and the device
// lock file (the sign-out marker is in marker.hpp). Names, modes and contents must match the other apps.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>

#include "shared_signin/marker.hpp"

namespace shared_signin {

inline constexpr std::chrono::seconds LOCK_STALE_AFTER{20};
inline constexpr std::chrono::milliseconds LOCK_RETRY_DELAY{40};
inline constexpr std::chrono::seconds LOCK_TIMEOUT{3};

// "LUMVO_SIGNIN_DIR", else XDG_RUNTIME_DIR (or the temporary directory) joined with
// "lumvo-signin-" and 8 hex digits of a hash of HOME. Reads the environment on every call.
std::filesystem::path signin_dir();
// The name part alone, for a given HOME text.
std::string signin_dir_name(std::string_view home);

struct LockTimeout {};
struct LockIo {
  std::string text;
};
using LockError = std::variant<LockTimeout, LockIo>;

// A held lock; removes its file when dropped. Move-only.
class DeviceLock {
 public:
  explicit DeviceLock(std::filesystem::path path);
  DeviceLock(DeviceLock&& other) noexcept;
  DeviceLock& operator=(DeviceLock&& other) noexcept;
  DeviceLock(const DeviceLock&) = delete;
  DeviceLock& operator=(const DeviceLock&) = delete;
  ~DeviceLock();
  const std::filesystem::path& path() const { return m_path; }
  bool held() const { return m_held; }

 private:
  void release();
  std::filesystem::path m_path;
  bool m_held = false;
};

std::expected<DeviceLock, LockError> acquire_device_lock(const std::filesystem::path& dir,
                                                         std::chrono::nanoseconds timeout);

}  // namespace shared_signin
