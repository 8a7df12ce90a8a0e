// The main window's media permission rule: location and media capture for pages of the start
// address's host, everything else denied, never a prompt.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <webkit2/webkit2.h>

namespace quillnest {

// Turns on WebRTC and media streams.
void enable_media_capture(WebKitWebView* webview);
// Connects on_permission_request with its own copy of the allowed host.
void install_permission_handler(WebKitWebView* webview, std::optional<std::string> allowed_host);
// The host rule alone: the top page's address is on the allowed host.
bool page_on_allowed_host(const char* page_uri, const std::optional<std::string>& allowed_host);

}  // namespace quillnest
