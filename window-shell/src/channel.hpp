// The invoke channel's process-wide state: the invoke key, the page-API scripts with the key
// in place, the attached content managers, the page event listeners and the resource table.
// Everything but the key is touched on the main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "internal.hpp"

namespace ws {

// Name of the script-message handler the page API posts to.
inline constexpr std::string_view kInvokeHandlerName = "__ws_invoke";
// The text in page_api.js that stands for the invoke key until it is injected.
inline constexpr std::string_view kInvokeKeyPlaceholder = "__WS_INVOKE_KEY__";

struct UserScriptDeleter {
  void operator()(WebKitUserScript* script) const { webkit_user_script_unref(script); }
};
using UserScriptPtr = std::unique_ptr<WebKitUserScript, UserScriptDeleter>;

// A resource a page holds by id (images so far).
struct Resource {
  virtual ~Resource() = default;
};

struct Attachment {
  GWeakRef manager;  // cleared by GObject when the content manager goes
  gulong handler_id = 0;
  Attachment() { g_weak_ref_init(&manager, nullptr); }
  ~Attachment() { g_weak_ref_clear(&manager); }
  Attachment(const Attachment&) = delete;
  Attachment& operator=(const Attachment&) = delete;
};

struct Channel {
  std::string key;  // 128 random bits as hex, made once per process
  std::vector<UserScriptPtr> scripts;
  std::map<const WindowState*, std::unique_ptr<Attachment>> attachments;
  // Web-view label -> event name -> listener ids of the page it shows.
  std::map<std::string, std::map<std::string, std::set<std::uint64_t>, std::less<>>, std::less<>> listeners;
  std::set<std::string, std::less<>> watched_loads;  // web views whose navigations drop listeners
  std::map<std::uint32_t, std::shared_ptr<Resource>> resources;
  std::uint32_t next_resource_id = 1;
};

// 128 bits from the kernel's CSPRNG as 32 lower-case hex digits.
std::string make_invoke_key();
// The script with every placeholder replaced by the key.
std::string substitute_invoke_key(std::string_view script, std::string_view key);
// Whole-text comparison whose time does not depend on where the texts differ.
bool key_equals(std::string_view a, std::string_view b);

// Page event listeners of one web view (main thread).
void channel_listen(AppState& app, const std::string& webview_label, const std::string& event, std::uint64_t id);
void channel_unlisten(AppState& app, const std::string& webview_label, const std::string& event, std::uint64_t id);

// Resource table (main thread). add returns the new id.
std::uint32_t resource_add(AppState& app, std::shared_ptr<Resource> resource);
std::shared_ptr<Resource> resource_get(AppState& app, std::uint32_t id);
bool resource_close(AppState& app, std::uint32_t id);

}  // namespace ws
