// The event plugin: page listeners and events sent from pages.
#include "plugins.hpp"

namespace ws {

namespace {

// `event` and the listener id under `id_key`; false after the call has been answered.
bool read_listener(Invocation& call, std::string_view id_key, std::string& event, std::uint64_t& id) {
  auto name = call.arg_string("event");
  auto handler = call.arg_opt_u64(id_key);
  std::string error;
  // The event name is checked before the id, so a call that lacks both reports the event. An id
  // that is absent or null passes arg_opt_u64 as an empty optional and is turned into an error
  // here.
  if (!name) error = name.error();
  else if (!handler) error = handler.error();
  else if (!*handler) error = call.missing_arg_text(id_key);
  if (!error.empty()) {
    call.reject(std::move(error));
    return false;
  }
  event = std::move(*name);
  id = **handler;
  return true;
}

// Registers under the label of the calling web view and answers with the same id the page sent as
// "handler"; unlisten takes that id back as "eventId".
void listen(Invocation& call, AppState& app) {
  std::string event;
  std::uint64_t id = 0;
  if (!read_listener(call, "handler", event, id)) return;
  channel_listen(app, call.webview_label(), event, id);
  resolve_value(call, id);
}

void unlisten(Invocation& call, AppState& app) {
  std::string event;
  std::uint64_t id = 0;
  if (!read_listener(call, "eventId", event, id)) return;
  channel_unlisten(app, call.webview_label(), event, id);
  call.resolve_null();
}

// An absent payload becomes the JSON text null, so channel_emit is handed valid JSON in either
// case. Invalid UTF-8 is replaced, since a strict dump would throw.
std::string payload_text(const Invocation& call) {
  const nlohmann::json* payload = call.arg_raw("payload");
  return payload ? payload->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) : "null";
}

void emit(Invocation& call, AppState& app) {
  auto event = call.arg_string("event");
  if (!event) return call.reject(event.error());
  // The null target is what sets this apart from emit_to, which passes a label.
  channel_emit(app, *event, payload_text(call), nullptr);
  call.resolve_null();
}

// The target is a label, or an object that carries one ({"kind": "Window", "label": ...}).
void emit_to(Invocation& call, AppState& app) {
  // The target is settled before the event name, so its error comes first when both are wrong.
  const nlohmann::json* target = call.arg_raw("target");
  std::string label;
  if (target && target->is_string()) {
    label = target->get<std::string>();
  } else if (target && target->is_object() && target->contains("label") && (*target)["label"].is_string()) {
    // On a const object operator[] must not be used with a missing key, hence the contains test
    // ahead of it.
    label = (*target)["label"].get<std::string>();
  } else if (target) {
    return call.reject(call.wrong_type_text("target", "a string or an object with a label", *target));
  } else {
    return call.reject(call.missing_arg_text("target"));
  }
  auto event = call.arg_string("event");
  if (!event) return call.reject(event.error());
  channel_emit(app, *event, payload_text(call), &label);
  call.resolve_null();
}

// The same four names are in k_event_default, which makes their permissions part of the plugin's
// default set.
constexpr PluginCommand kCommands[] = {
    {"emit", emit},
    {"emit_to", emit_to},
    {"listen", listen},
    {"unlisten", unlisten},
};

}  // namespace

const Plugin event_plugin{"event", kCommands};

}  // namespace ws
