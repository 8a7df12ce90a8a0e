// The page-API bundle, embedded from js/page_api.js at build time.
#include <cstddef>
#include <string>

#include "window_shell/context.hpp"

extern const unsigned char ws_page_api_js[];
extern const std::size_t ws_page_api_js_size;

namespace ws {

const std::string& page_api_bundle() {
  static const std::string bundle(reinterpret_cast<const char*>(ws_page_api_js), ws_page_api_js_size);
  return bundle;
}

}  // namespace ws
