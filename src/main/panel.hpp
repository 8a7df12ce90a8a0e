// The built-in panel address and the own-page test.
#pragma once

#include <string_view>

#include "build_settings.hpp"
#include "window_shell/window.hpp"

namespace quillnest {

inline constexpr std::string_view PANEL_ADDRESS = build_settings::kPanelAddress;

// The window is labelled "main" and shows an https page on the panel's host.
bool is_own_main_page(const ws::Window& window);

}  // namespace quillnest
