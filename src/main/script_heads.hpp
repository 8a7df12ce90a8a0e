// The init scripts of panel windows: a head of window globals, then the desktop bridge.
#pragma once

#include <string>
#include <string_view>

namespace quillnest {

// A double-quoted JavaScript string literal of the text.
std::string quote_js_string(std::string_view text);
// The compiled-in desktop bridge.
std::string_view desktop_bridge_text();
// Main window: __LV_PANEL_URL (the start address) and __LV_BOOT_LANG, then the bridge.
std::string main_script_head(std::string_view start_url, std::string_view boot_lang);
// Further windows: __LV_PANEL_URL (the panel address), then the bridge.
std::string extra_script_head();

}  // namespace quillnest
