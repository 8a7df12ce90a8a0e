// Before Xlib's headers: their Status macro would clash with ws::Status.
#include "test_support.hpp"
#include "window_manager.hpp"

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstring>

#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

namespace wstest {
namespace {

bool manager_present() {
#ifdef GDK_WINDOWING_X11
  GdkScreen* screen = gdk_screen_get_default();
  return screen && GDK_IS_X11_SCREEN(screen) &&
         std::strcmp(gdk_x11_screen_get_window_manager_name(screen), "unknown") != 0;
#else
  return false;
#endif
}

}  // namespace

WindowManager::WindowManager() {
  if (manager_present()) {
    m_running = true;
    return;
  }
  gchar* argv[] = {const_cast<gchar*>("openbox"), const_cast<gchar*>("--sm-disable"), nullptr};
  GPid pid = 0;
  const auto flags = GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDOUT_TO_DEV_NULL |
                                 G_SPAWN_STDERR_TO_DEV_NULL);
  if (!g_spawn_async(nullptr, argv, nullptr, flags, nullptr, nullptr, &pid, nullptr)) return;
  m_pid = pid;
  // GDK looks for a new manager at most once a second.
  m_running = pump_until(manager_present, std::chrono::seconds(10));
}

WindowManager& WindowManager::shared() {
  static WindowManager manager;
  return manager;
}

WindowManager::~WindowManager() {
  if (m_pid <= 0) return;
  kill(m_pid, SIGTERM);
  waitpid(m_pid, nullptr, 0);
  // A round trip after it died: the next test process must not find its check window left over.
  if (GdkDisplay* display = gdk_display_get_default()) gdk_display_sync(display);
}

}  // namespace wstest
