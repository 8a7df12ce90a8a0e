// The pure rules of the window commands: labels, size clamps and the default title.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "window_shell/window.hpp"

namespace quillnest {

inline constexpr std::string_view DEFAULT_WINDOW_LABEL = "lumvo-game";
inline constexpr std::size_t MAX_LABEL_CHARS = 48;

// ASCII letters, digits, "_" and "-" kept, at most 48 of them; "lumvo-game" when none remain.
std::string clean_window_label(const std::optional<std::string>& label);
// "size" of lumvo_window_ctl: 1280 x 800 by default, within 320 x 240 .. 7680 x 4320.
ws::Size window_ctl_size(std::optional<double> width, std::optional<double> height);
// A new further window: 1280 x 800 by default, within 480 x 360 .. 7680 x 4320.
ws::Size open_window_size(std::optional<double> width, std::optional<double> height);
// The given title unchanged, else the product name in Persian.
std::string default_window_title(const std::optional<std::string>& title);

}  // namespace quillnest
