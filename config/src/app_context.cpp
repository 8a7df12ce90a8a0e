// Puts the compiled-in context together, once, on the context-building thread.
#include "config/app_context.hpp"

#include "context_parts.hpp"
#include "window_shell/core_manifests.hpp"

namespace config {

namespace {

std::expected<ws::AccessData, std::string> access_data() {
  ws::AccessData access;
  access.manifests.emplace(std::string(k_app_manifest_name), app_manifest());
  // merge() moves over only the entries whose name is not yet in the map, so the app manifest put
  // in first wins over a core one of the same name.
  access.manifests.merge(ws::core_manifests());
  access.has_app_manifest = true;
  // Resolving needs the complete map: a permission whose manifest or name is absent here fails the
  // whole context instead of being skipped.
  auto keys = panel_access_keys(access.manifests);
  if (!keys) return std::unexpected(keys.error());
  auto grants = grant_map(*keys);
  if (!grants) return std::unexpected(grants.error());
  access.grants = std::move(*grants);
  return access;
}

}  // namespace

std::expected<ws::AppContext, std::string> generate_app_context(ws::AssetTable assets) {
  ws::AppContext context;
  context.config = app_config();
  // product_info() reads the name and version from context.config, so the configuration has to be
  // stored before this call.
  auto product = product_info(context.config);
  if (!product) return std::unexpected(product.error());
  context.product = std::move(*product);
  context.default_icon = default_icon();
  context.assets = std::move(assets);
  context.page_api_scripts = {ws::page_api_bundle()};
  auto access = access_data();
  if (!access) return std::unexpected(access.error());
  context.access = std::move(*access);
  return context;
}

}  // namespace config
