#include "main/permissions.hpp"

#include <memory>

#include "window_shell/gobject.hpp"
#include "window_shell/url.hpp"

namespace quillnest {
namespace {

using AllowedHost = std::optional<std::string>;

bool is_allowed_kind(WebKitPermissionRequest* request) {
  GType type = G_OBJECT_TYPE(request);
  return g_type_is_a(type, webkit_geolocation_permission_request_get_type()) ||
         g_type_is_a(type, webkit_user_media_permission_request_get_type());
}

// Any page can ask; only the top page's host decides, and whatever is not allowed is denied
// here, so no later handler and no prompt ever sees the request.
gboolean on_permission_request(WebKitWebView* webview, WebKitPermissionRequest* request, gpointer data) {
  const auto* allowed_host = static_cast<const AllowedHost*>(data);
  if (page_on_allowed_host(webkit_web_view_get_uri(webview), *allowed_host) && is_allowed_kind(request)) {
    webkit_permission_request_allow(request);
  } else {
    webkit_permission_request_deny(request);
  }
  return TRUE;
}

void release_allowed_host(gpointer data, GClosure*) {
  std::unique_ptr<AllowedHost> owned(static_cast<AllowedHost*>(data));
}

}  // namespace

void enable_media_capture(WebKitWebView* webview) {
  // Own references while working, as the web view's settings may be replaced meanwhile.
  auto view = ws::GObjectPtr<WebKitWebView>::ref(webview);
  if (!view) return;
  auto settings = ws::GObjectPtr<WebKitSettings>::ref(webkit_web_view_get_settings(view.get()));
  if (!settings) return;
  webkit_settings_set_enable_webrtc(settings.get(), TRUE);
  webkit_settings_set_enable_media_stream(settings.get(), TRUE);
}

void install_permission_handler(WebKitWebView* webview, std::optional<std::string> allowed_host) {
  auto cell = std::make_unique<AllowedHost>(std::move(allowed_host));
  g_signal_connect_data(webview, "permission-request", G_CALLBACK(on_permission_request), cell.release(),
                        release_allowed_host, static_cast<GConnectFlags>(0));
}

bool page_on_allowed_host(const char* page_uri, const std::optional<std::string>& allowed_host) {
  if (!page_uri || !allowed_host) return false;
  std::optional<ws::Url> page = ws::Url::parse(page_uri);
  if (!page || !page->host()) return false;
  return *page->host() == *allowed_host;
}

}  // namespace quillnest
