#include "secret_call.hpp"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

namespace shared_signin::detail {

std::optional<std::string> missing_session_bus() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address != nullptr && *address != '\0') return std::nullopt;
  // Without an address GLib uses the user's bus socket, and without that it would autolaunch a bus
  // (and a keyring that prompts for a password): only the socket is acceptable.
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && *runtime != '\0') {
    struct stat info{};
    const auto socket = std::filesystem::path(runtime) / "bus";
    if (::stat(socket.c_str(), &info) == 0 && S_ISSOCK(info.st_mode)) return std::nullopt;
  }
  return "no D-Bus session bus (DBUS_SESSION_BUS_ADDRESS is not set)";
}

CallDeadline::CallDeadline(std::chrono::milliseconds limit) : m_cancellable(g_cancellable_new()) {
  m_timer = std::thread([this, limit] {
    std::unique_lock lock(m_mutex);
    if (!m_wake.wait_for(lock, limit, [this] { return m_done; })) g_cancellable_cancel(m_cancellable);
  });
}

CallDeadline::~CallDeadline() {
  {
    std::lock_guard lock(m_mutex);
    m_done = true;
  }
  m_wake.notify_all();
  m_timer.join();
  g_object_unref(m_cancellable);
}

std::string CallDeadline::error_text(const GError* error) const {
  if (g_cancellable_is_cancelled(m_cancellable)) return "the Secret Service did not answer in time";
  return error != nullptr && error->message != nullptr ? error->message : "Secret Service failure";
}

}  // namespace shared_signin::detail
