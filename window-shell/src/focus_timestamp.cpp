// The time stamp a window asks for the focus with. Kept apart: Xlib's macros (Status among
// them) clash with the shell's own names.
#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

namespace ws {

// An X window manager refuses the focus to a request without a recent user time; the X
// server's current time is one it accepts.
guint32 focus_timestamp(GtkWidget* window) {
#ifdef GDK_WINDOWING_X11
  gtk_widget_realize(window);
  GdkWindow* native = gtk_widget_get_window(window);
  if (native && GDK_IS_X11_WINDOW(native)) return gdk_x11_get_server_time(native);
#endif
  const guint32 now = gtk_get_current_event_time();
  return now ? now : GDK_CURRENT_TIME;
}

}  // namespace ws
