// Events to pages: the listener registry per web view and delivery through evaluated script.
#include <nlohmann/json.hpp>

#include "channel.hpp"

namespace ws {

namespace {

struct WatchData {
  std::weak_ptr<AppState> app;
  std::string label;
};

void free_watch_data(gpointer data, GClosure*) { delete static_cast<WatchData*>(data); }

// A new document has none of the old one's listeners.
void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer user_data) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  auto* data = static_cast<WatchData*>(user_data);
  if (auto app = data->app.lock(); app && app->channel) app->channel->listeners.erase(data->label);
}

void watch_loads(AppState& app, const std::string& label) {
  Channel& channel = *app.channel;
  if (channel.watched_loads.contains(label)) return;
  auto window = find_window_state(app, label);
  if (!window || !window->webview) return;
  g_signal_connect_data(window->webview, "load-changed", G_CALLBACK(on_load_changed),
                        new WatchData{app.weak_from_this(), label}, free_watch_data, GConnectFlags(0));
  channel.watched_loads.insert(label);
}

void deliver(AppState& app, const std::string& event, const std::string& payload, const std::string* target) {
  if (!app.channel) return;
  const std::string script = "window.__WINDOW_SHELL_DISPATCH__&&window.__WINDOW_SHELL_DISPATCH__(" +
                             nlohmann::json(event).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) +
                             "," + payload + ");";
  for (const auto& [label, events] : app.channel->listeners) {
    if (target && label != *target) continue;
    auto found = events.find(event);
    if (found == events.end() || found->second.empty()) continue;
    auto window = find_window_state(app, label);
    if (!window || !window->webview) continue;
    webkit_web_view_evaluate_javascript(window->webview, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
  }
}

}  // namespace

void channel_listen(AppState& app, const std::string& webview_label, const std::string& event, std::uint64_t id) {
  if (!app.channel) return;
  app.channel->listeners[webview_label][event].insert(id);
  watch_loads(app, webview_label);
}

void channel_unlisten(AppState& app, const std::string& webview_label, const std::string& event, std::uint64_t id) {
  if (!app.channel) return;
  auto& listeners = app.channel->listeners;
  auto page = listeners.find(webview_label);
  if (page == listeners.end()) return;
  auto named = page->second.find(event);
  if (named == page->second.end()) return;
  named->second.erase(id);
  if (named->second.empty()) page->second.erase(named);
  if (page->second.empty()) listeners.erase(page);
}

bool channel_emit(AppState& app, std::string_view event, const std::string& json_payload,
                  const std::string* target_label) {
  // Only a JSON text is a safe expression to splice into the page's script.
  if (!nlohmann::json::accept(json_payload)) return false;
  if (AppHandle::on_main_thread()) {
    deliver(app, std::string(event), json_payload, target_label);
    return true;
  }
  std::optional<std::string> target;
  if (target_label) target = *target_label;
  return post_to_main(app, [weak = app.weak_from_this(), event = std::string(event), payload = json_payload,
                            target = std::move(target)] {
    if (auto app = weak.lock()) deliver(*app, event, payload, target ? &*target : nullptr);
  });
}

}  // namespace ws
