#include "main/setup.hpp"

#include "main/locale.hpp"
#include "main/permissions.hpp"
#include "main/script_heads.hpp"
#include "main/update_slot.hpp"
#include "signin/signin.hpp"
#include "window_shell/url.hpp"

namespace quillnest {
namespace {

bool begins_with_http(std::string_view text) { return text.starts_with("http"); }

// An external address for texts that begin with "http", else the app's own page.
std::expected<ws::WindowUrl, std::string> main_window_url(const std::string& text) {
  if (!begins_with_http(text)) return ws::AppAsset{"index.html"};
  std::optional<ws::Url> parsed = ws::Url::parse(text);
  if (!parsed) return std::unexpected(std::string("invalid start address"));
  return ws::ExternalUrl{parsed->serialize()};
}

std::optional<std::string> allowed_host_of(const std::string& start_url) {
  std::optional<ws::Url> parsed = ws::Url::parse(start_url);
  if (!parsed) return std::nullopt;
  return parsed->host();
}

}  // namespace

std::expected<void, std::string> setup_shell(ws::AppHandle app, const StartParams& params) {
  const std::string& start_url = params.start_url;
  app.manage(UpdateSlot{});

  std::expected<ws::WindowUrl, std::string> url = main_window_url(signin::signin_startup(start_url));
  if (!url) return std::unexpected(url.error());

  auto window = ws::WindowBuilder(app, "main", std::move(*url))
                    .title(params.title)
                    .init_script(main_script_head(start_url, boot_lang()))
                    .inner_size(1280, 800)
                    .min_inner_size(480, 360)
                    .maximized(true)
                    .visible(true)
                    .build();
  if (!window) return std::unexpected(window.error());

  (void)window->with_webview(enable_media_capture);
  // Without an "http" start address there is no host to trust, and no handler at all.
  if (begins_with_http(start_url)) {
    (void)window->with_webview([host = allowed_host_of(start_url)](WebKitWebView* webview) {
      install_permission_handler(webview, host);
    });
  }

  if (signin::shared_signin_enabled()) {
    if (auto started = signin::start_signed_out_triggers(*window, start_url); !started) {
      return std::unexpected(started.error());
    }
  }
  return {};
}

}  // namespace quillnest
