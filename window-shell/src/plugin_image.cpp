// The image plugin: straight RGBA images held as resources, decoded with GdkPixbuf.
#include "plugins.hpp"

namespace ws {

namespace {

using Json = nlohmann::json;

// Rows are packed without padding, so rgba holds width * height * 4 bytes; new_image checks this
// and image_from_pixbuf produces it.
struct Image : Resource {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgba;
};

// A list of byte values under `key`.
std::expected<std::vector<std::uint8_t>, std::string> read_bytes(const Invocation& call, std::string_view key) {
  const Json* list = call.arg_raw(key);
  if (!list) return std::unexpected(call.missing_arg_text(key));
  if (!list->is_array()) return std::unexpected(call.wrong_type_text(key, "a sequence", *list));
  std::vector<std::uint8_t> bytes;
  bytes.reserve(list->size());
  for (const Json& item : *list) {
    // One bad item, such as 256, -1 or 1.5, fails the whole list, and the error describes that
    // item. The range is checked before the cast, which would turn 256 into 0.
    if (!item.is_number_unsigned() || item.get<std::uint64_t>() > 255)
      return std::unexpected(call.wrong_type_text(key, "u8", item));
    bytes.push_back(static_cast<std::uint8_t>(item.get<std::uint64_t>()));
  }
  return bytes;
}

// Makes a packed RGBA copy; the caller keeps its own reference to decoded.
std::shared_ptr<Image> image_from_pixbuf(GdkPixbuf* decoded) {
  // Both branches yield a reference of our own, a new one on the same pixbuf or a new pixbuf with
  // opaque alpha added, so adopting it releases exactly one.
  auto pixbuf = GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_get_has_alpha(decoded)
                                                  ? GDK_PIXBUF(g_object_ref(decoded))
                                                  : gdk_pixbuf_add_alpha(decoded, FALSE, 0, 0, 0));
  auto image = std::make_shared<Image>();
  image->width = gdk_pixbuf_get_width(pixbuf.get());
  image->height = gdk_pixbuf_get_height(pixbuf.get());
  // A pixbuf row may be longer than its pixels. Only the first row bytes of each are taken, which
  // drops the padding and does not read past the last row, where padding may be absent.
  const int stride = gdk_pixbuf_get_rowstride(pixbuf.get());
  const guint8* pixels = gdk_pixbuf_read_pixels(pixbuf.get());
  const std::size_t row = static_cast<std::size_t>(image->width) * 4;
  image->rgba.reserve(row * static_cast<std::size_t>(image->height));
  for (int y = 0; y < image->height; ++y)
    image->rgba.insert(image->rgba.end(), pixels + static_cast<std::size_t>(y) * stride,
                       pixels + static_cast<std::size_t>(y) * stride + row);
  return image;
}

// The resource table takes over the image and the page gets its id, which it sends back as "rid"
// to rgba and size.
void answer_new(Invocation& call, AppState& app, std::shared_ptr<Image> image) {
  resolve_value(call, resource_add(app, std::move(image)));
}

void new_image(Invocation& call, AppState& app) {
  auto rgba = read_bytes(call, "rgba");
  if (!rgba) return call.reject(rgba.error());
  auto width = call.arg_opt_u64("width");
  if (!width) return call.reject(width.error());
  auto height = call.arg_opt_u64("height");
  if (!height) return call.reject(height.error());
  // Wrong types have been reported by now; what is left is a width or height that was absent or
  // null.
  if (!*width) return call.reject(call.missing_arg_text("width"));
  if (!*height) return call.reject(call.missing_arg_text("height"));
  // The limits are tested first, so the 64-bit product cannot wrap and the casts to int below fit.
  // A 2 by 3 image needs 24 bytes.
  if (**width > 65535 || **height > 65535 || rgba->size() != **width * **height * 4)
    return call.reject("image: the RGBA data does not match the size");
  auto image = std::make_shared<Image>();
  image->width = static_cast<int>(**width);
  image->height = static_cast<int>(**height);
  image->rgba = std::move(*rgba);
  answer_new(call, app, std::move(image));
}

void from_bytes(Invocation& call, AppState& app) {
  auto bytes = read_bytes(call, "bytes");
  if (!bytes) return call.reject(bytes.error());
  auto loader = adopt_gobject(gdk_pixbuf_loader_new());
  g_autoptr(GError) error = nullptr;
  // Closing the loader finishes the decoding, and data that ends too early may only fail there. If
  // the write fails, the close is skipped, so error is set at most once.
  if (!gdk_pixbuf_loader_write(loader.get(), bytes->data(), bytes->size(), &error) ||
      !gdk_pixbuf_loader_close(loader.get(), &error)) {
    return call.reject(std::string("image: ") + (error ? error->message : "cannot decode"));
  }
  // The loader owns this pixbuf, so it has to stay alive until image_from_pixbuf has made its
  // copy.
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
  if (!pixbuf) return call.reject("image: cannot decode");
  answer_new(call, app, image_from_pixbuf(pixbuf));
}

void from_path(Invocation& call, AppState& app) {
  auto path = call.arg_string("path");
  if (!path) return call.reject(path.error());
  // A file name ends at a NUL: another file than the one named would be read.
  if (path->find('\0') != std::string::npos) return call.reject("image: the path holds a NUL");
  g_autoptr(GError) error = nullptr;
  auto pixbuf = adopt_gobject(gdk_pixbuf_new_from_file(path->c_str(), &error));
  if (!pixbuf) return call.reject(std::string("image: ") + (error ? error->message : "cannot decode"));
  answer_new(call, app, image_from_pixbuf(pixbuf.get()));
}

// Answers the call itself when it returns null, so callers then just return without a reply of
// their own.
std::shared_ptr<Image> read_image(Invocation& call, AppState& app) {
  auto rid = call.arg_opt_u64("rid");
  if (!rid || !*rid) {
    call.reject(rid ? call.missing_arg_text("rid") : rid.error());
    return nullptr;
  }
  // The range is checked before narrowing: 4294967297 would otherwise turn into id 1. The cast
  // gives null for a resource of another kind, so such an id is reported as invalid too.
  auto image = **rid <= UINT32_MAX ? std::dynamic_pointer_cast<Image>(resource_get(app, static_cast<std::uint32_t>(**rid)))
                                   : nullptr;
  if (!image) call.reject("resource id " + std::to_string(**rid) + " is invalid");
  return image;
}

void rgba(Invocation& call, AppState& app) {
  // The shared pointer keeps the image alive while the reply is built, even if the table lets go
  // of it.
  if (auto image = read_image(call, app)) resolve_value(call, image->rgba);
}

void size(Invocation& call, AppState& app) {
  if (auto image = read_image(call, app)) resolve_value(call, Json{{"width", image->width}, {"height", image->height}});
}

// The page's command is "new", a C++ keyword, so its function is called new_image.
constexpr PluginCommand kCommands[] = {
    {"from_bytes", from_bytes}, {"from_path", from_path}, {"new", new_image}, {"rgba", rgba}, {"size", size},
};

}  // namespace

const Plugin image_plugin{"image", kCommands};

}  // namespace ws
