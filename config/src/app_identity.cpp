// Who the program is: the configuration record and the product information derived from it.
#include "context_parts.hpp"

namespace config {

// The version is plain text here and is parsed only in product_info(), so a malformed edit still
// compiles and turns up at start-up as an error from generate_app_context().
ws::AppConfig app_config() {
  ws::AppConfig config;
  config.product_name = "Lumvo-quillnest";
  config.version = "2.0.0";
  config.identifier = "io.lumvo.desktop.quillnest";
  config.frontend_dist = "../dist-stub";
  config.dev_url = std::nullopt;
  config.csp = std::nullopt;
  config.freeze_prototype = false;
  config.global_page_api = true;
  config.toolkit_app_id = false;
  config.bundle_icons = {"32x32.png", "128x128.png", "128x128@2x.png", "icon.png", "icon.ico"};
  return config;
}

// Name and version are copied from the configuration, so the two records cannot disagree on them.
// Authors, description and internal name are literals of their own.
std::expected<ws::ProductInfo, std::string> product_info(const ws::AppConfig& config) {
  std::optional<ws::SemVer> version = ws::SemVer::parse(config.version);
  if (!version) return std::unexpected("invalid version \"" + config.version + "\"");
  ws::ProductInfo product;
  product.name = config.product_name;
  product.version = std::move(*version);
  product.authors = "Lumvo";
  product.description = "Lumvo desktop standalone \u2014 quillnest";
  product.internal_name = "lumvo_quillnest";
  return product;
}

}  // namespace config
