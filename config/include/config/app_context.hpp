// The compiled-in application context handed to the window shell at start-up.
#pragma once

#include "window_shell/context.hpp"

namespace config {

// The compiled-in asset table (one brotli-compressed placeholder page).
ws::AssetTable embedded_asset_table();
// Builds the whole context once, on the context-building thread. Fails only when a compiled-in
// text (version, glob, origin pattern) does not parse.
std::expected<ws::AppContext, std::string> generate_app_context(ws::AssetTable assets);

}  // namespace config
