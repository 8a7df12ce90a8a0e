// The embedded asset table: the brotli-compressed placeholder page, compiled in by the build.
#include <cstddef>

#include "config/app_context.hpp"

extern const unsigned char config_index_html_br[];
extern const std::size_t config_index_html_br_size;

namespace config {

ws::AssetTable embedded_asset_table() {
  ws::AssetTable table;
  table.emplace("/index.html", std::vector<std::uint8_t>(config_index_html_br,
                                                         config_index_html_br + config_index_html_br_size));
  return table;
}

}  // namespace config
