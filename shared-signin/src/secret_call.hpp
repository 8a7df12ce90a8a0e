// Guards every Secret Service call: a bus must exist (no autolaunch) and the call ends within a deadline.
#pragma once

#include <gio/gio.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace shared_signin::detail {

inline constexpr std::chrono::seconds SECRET_CALL_LIMIT{10};

// An error text when no session bus is reachable without autolaunching one, else nullopt.
std::optional<std::string> missing_session_bus();

// Cancels its cancellable when the limit passes, so a locked or silent service cannot hang the caller.
class CallDeadline {
 public:
  explicit CallDeadline(std::chrono::milliseconds limit = SECRET_CALL_LIMIT);
  ~CallDeadline();
  CallDeadline(const CallDeadline&) = delete;
  CallDeadline& operator=(const CallDeadline&) = delete;
  GCancellable* cancellable() const { return m_cancellable; }
  // The error's text, or a deadline text when the deadline cancelled the call.
  std::string error_text(const GError* error) const;

 private:
  GCancellable* m_cancellable;
  std::mutex m_mutex;
  std::condition_variable m_wake;
  bool m_done = false;
  std::thread m_timer;
};

}  // namespace shared_signin::detail
