// What an application hands the window shell once, before it is built: identity, icon, assets,
// the page-API switch and the access data. Read-only after the hand-over.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "window_shell/access.hpp"

namespace ws {

struct AppConfig {
  std::string product_name;
  std::string version;
  std::string identifier;  // names the web views' data folders; never a toolkit application id
  std::string frontend_dist;
  std::optional<std::string> dev_url;
  std::optional<std::string> csp;  // none: no policy is added to any page or local response
  bool freeze_prototype = false;
  bool global_page_api = true;      // inject the page-API script into every page
  bool toolkit_app_id = false;      // off: every start is an independent process
  std::vector<std::string> bundle_icons;
};

struct SemVer {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::string pre;    // empty: none
  std::string build;  // empty: none
  std::string to_string() const;
  // "MAJOR.MINOR.PATCH[-pre][+build]"; nullopt on anything else.
  static std::optional<SemVer> parse(std::string_view text);
};

struct ProductInfo {
  std::string name;
  SemVer version;
  std::string authors;
  std::string description;
  std::string internal_name;
};

// Straight (not premultiplied) RGBA, rows from the top.
struct Icon {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
};

// Path ("/index.html") -> brotli-compressed bytes. Served decompressed on the local origin.
using AssetTable = std::map<std::string, std::vector<std::uint8_t>>;

struct AppContext {
  AppConfig config;
  ProductInfo product;
  Icon default_icon;
  AssetTable assets;
  std::vector<std::string> page_api_scripts;  // injected into every page before its own scripts
  AccessData access;
};

// The window shell's own page-API bundle: defines window.__WINDOW_SHELL__.
const std::string& page_api_bundle();

}  // namespace ws
