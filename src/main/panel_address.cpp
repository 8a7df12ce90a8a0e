#include "main/panel_address.hpp"

#include "main/panel.hpp"

namespace quillnest {

const std::optional<ws::Url>& panel_url() {
  static const std::optional<ws::Url> parsed = ws::Url::parse(PANEL_ADDRESS);
  return parsed;
}

bool is_https_on_panel_host(const ws::Url& url, const ws::Url& panel) {
  return url.scheme() == "https" && url.host().has_value() && url.host() == panel.host();
}

std::string choose_start_url(const std::vector<std::string>& args) {
  if (args.size() < 2) return std::string(PANEL_ADDRESS);
  std::optional<ws::Url> candidate = ws::Url::parse(args[1]);
  const std::optional<ws::Url>& panel = panel_url();
  if (!candidate || !panel || !is_https_on_panel_host(*candidate, *panel)) return std::string(PANEL_ADDRESS);
  return args[1];
}

bool is_own_page(std::string_view label, std::optional<std::string_view> page_url) {
  const std::optional<ws::Url>& panel = panel_url();
  if (!page_url || !panel) return false;
  std::optional<ws::Url> page = ws::Url::parse(*page_url);
  // Hosts compared as optionals: two absent hosts count as equal.
  if (!page || page->scheme() != "https" || page->host() != panel->host()) return false;
  return label == "main";
}

}  // namespace quillnest
