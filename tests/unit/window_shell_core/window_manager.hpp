// A real window manager for the tests that need one: openbox, started when none runs.
#pragma once

#include <sys/types.h>

namespace wstest {

class WindowManager {
 public:
  WindowManager();  // starts openbox when the display has no manager yet
  ~WindowManager();  // stops the one it started
  WindowManager(const WindowManager&) = delete;
  WindowManager& operator=(const WindowManager&) = delete;
  bool running() const { return m_running; }
  // One per process: GDK remembers the manager it saw, so it must not go away between tests.
  static WindowManager& shared();

 private:
  pid_t m_pid = 0;
  bool m_running = false;
};

}  // namespace wstest
