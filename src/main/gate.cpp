/*
 * Answers the two page hooks after checking that the request comes from the application's own
 * page. Each early return sends its own rejection, so a call gets one reply.
 */
#include "main/gate.hpp"

#include "main/panel.hpp"
#include "main/panel_address.hpp"

namespace quillnest {

bool is_own_main_page(const ws::Window& window) {
  std::expected<std::string, std::string> url = window.url();
  // When the address cannot be read, is_own_page still decides, with nullopt in its place.
  return is_own_page(window.label(), url ? std::optional<std::string_view>(*url) : std::nullopt);
}

void lumvo_gate_open(ws::Invocation& inv) {
  auto window = inv.arg_window();
  if (!window) return inv.reject(window.error());
  // Tested before show(), so a page that fails the check does not bring up the window.
  if (!is_own_main_page(*window)) return inv.reject("gate: not the application's own page");
  if (ws::Status shown = window->show(); !shown) return inv.reject(shown.error());
  inv.resolve_null();
}

void lumvo_app_ready(ws::Invocation& inv) {
  auto window = inv.arg_window();
  if (!window) return inv.reject(window.error());
  if (!is_own_main_page(*window)) return inv.reject("ready: not the application's own page");
  inv.resolve_null();
}

}  // namespace quillnest
