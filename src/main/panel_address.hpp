// Comparisons against the panel address: the start-address rule and the own-page rule.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "window_shell/url.hpp"

namespace quillnest {

// PANEL_ADDRESS parsed once; nullopt when it does not parse.
const std::optional<ws::Url>& panel_url();
// An https URL with a host equal to the panel's host.
bool is_https_on_panel_host(const ws::Url& url, const ws::Url& panel);
// The first argument after the program name, exactly as typed, when it is an https URL on the
// panel's host; else PANEL_ADDRESS.
std::string choose_start_url(const std::vector<std::string>& args);
// The own-page rule over the window's label and its web view's URL.
bool is_own_page(std::string_view label, std::optional<std::string_view> page_url);

}  // namespace quillnest
