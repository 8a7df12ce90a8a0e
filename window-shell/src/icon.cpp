// Icons: straight RGBA rows, as GdkPixbuf itself stores them.
#include "internal.hpp"

namespace ws {

// Gives null for a size that is not positive or for pixel data that is not exactly width * height
// * 4 bytes, so 2 by 2 needs 16.
GObjectPtr<GdkPixbuf> icon_pixbuf(const Icon& icon) {
  if (icon.width <= 0 || icon.height <= 0) return nullptr;
  const size_t row = static_cast<size_t>(icon.width) * 4;
  if (icon.rgba.size() != row * static_cast<size_t>(icon.height)) return nullptr;
  // g_bytes_new copies the pixels, so the pixbuf does not depend on icon.
  g_autoptr(GBytes) pixels = g_bytes_new(icon.rgba.data(), icon.rgba.size());
  return adopt_gobject(gdk_pixbuf_new_from_bytes(pixels, GDK_COLORSPACE_RGB, TRUE, 8, icon.width, icon.height,
                                                 static_cast<int>(row)));
}

}  // namespace ws
