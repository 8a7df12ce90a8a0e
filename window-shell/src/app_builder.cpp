// Builds the app: the toolkit, the one web context with its data folders, the local scheme,
// the default icon and the invoke channel.
#include <glib/gstdio.h>

#include "internal.hpp"

namespace ws {
namespace {

constexpr const char* kLocalScheme = "wsapp";
constexpr const char* kLocalHost = "localhost";

std::string user_folder(const char* base, const std::string& identifier) {
  g_autofree char* path = g_build_filename(base, identifier.c_str(), nullptr);
  return path;
}

std::string display_failure() {
  const char* name = g_getenv("WAYLAND_DISPLAY");
  if (!name || !*name) name = g_getenv("DISPLAY");
  return std::string("cannot open display: ") + (name ? name : "");
}

// Cookies, storage and caches all live in one folder named after the identifier under the data
// home, so that clearing that folder's data leaves nothing of a session behind; the cookie store is
// a file there, so a sign-in survives a restart. WebKit would put caches under the cache home by
// default, so they are named here too.
GObjectPtr<WebKitWebContext> make_web_context(const std::string& identifier) {
  const std::string data = user_folder(g_get_user_data_dir(), identifier);
  g_mkdir_with_parents(data.c_str(), 0700);
  auto manager = adopt_gobject(webkit_website_data_manager_new("base-data-directory", data.c_str(),
                                                               "base-cache-directory", data.c_str(), nullptr));
  auto context = adopt_gobject(webkit_web_context_new_with_website_data_manager(manager.get()));
  g_autofree char* cookie_file = g_build_filename(data.c_str(), "cookies.sqlite", nullptr);
  webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(manager.get()),
                                               cookie_file, WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  return context;
}

void set_default_icon(const Icon& icon) {
  if (icon.rgba.empty()) return;
  if (auto pixbuf = icon_pixbuf(icon)) gtk_window_set_default_icon(pixbuf.get());
}

}  // namespace

AppBuilder& AppBuilder::invoke_handler(InvokeHandler handler) {
  m_handler = std::move(handler);
  return *this;
}

AppBuilder& AppBuilder::setup(SetupRoutine routine) {
  m_setup = std::move(routine);
  return *this;
}

std::expected<App, std::string> AppBuilder::build(AppContext context) {
  if (context.config.identifier.empty()) return std::unexpected(std::string("the application identifier is empty"));
  // Plain toolkit start, no application id: every start is an independent process.
  if (!gtk_init_check(nullptr, nullptr)) return std::unexpected(display_failure());
  set_main_thread();

  auto state = std::make_shared<AppState>();
  state->context = std::move(context);
  state->handler = std::move(m_handler);
  state->setup = std::move(m_setup);
  state->local_scheme = kLocalScheme;
  state->local_host = kLocalHost;
  state->web_context = make_web_context(state->context.config.identifier);
  register_asset_scheme(*state);
  set_default_icon(state->context.default_icon);
  channel_create(*state);
  return App(std::move(state));
}

}  // namespace ws
