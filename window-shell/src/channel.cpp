// The invoke channel: page messages in, access check, plugin or app handler, one reply out.
//
// Every message is treated as coming from an untrusted page. WebKit hands the script-message
// handler to every frame of a web view, so a message alone proves nothing: it is accepted only
// with the per-process invoke key, which lives in the closure of the page-API script that runs
// in the top frame only. The caller's origin is the web view's top-level URL as WebKit reports
// it here, never anything the message says.
#include "channel.hpp"

#include <cstdio>

#include <nlohmann/json.hpp>

#include "plugins.hpp"
#include "window_shell/invoke.hpp"
#include "window_shell/url.hpp"

namespace ws {

namespace {

using Json = nlohmann::json;

constexpr const char* kRefusedText = "the window shell refused this message";

struct AttachData {
  std::weak_ptr<AppState> app;
  std::string label;
};

void free_attach_data(gpointer data, GClosure*) { delete static_cast<AttachData*>(data); }

// A reply that WebKit waits for; touched, answered and released on the main thread only.
struct PendingReply {
  WebKitScriptMessageReply* reply = nullptr;
  GObjectPtr<JSCContext> context;
  ~PendingReply() {
    if (reply) webkit_script_message_reply_unref(reply);
  }
};

void free_pending(PendingReply* pending) {
  // Off the main thread only when the loop has ended: the process is going, leave it be.
  if (AppHandle::on_main_thread()) delete pending;
}

void send_reply(PendingReply& pending, bool ok, const std::string& text) {
  if (ok) {
    // A JSON text holds no raw NUL, so the C string is the whole of it.
    auto value = adopt_gobject(jsc_value_new_string(pending.context.get(), text.c_str()));
    webkit_script_message_reply_return_value(pending.reply, value.get());
  } else {
    // WebKit takes the error as a C string, which would end at a NUL the text may hold (a command
    // name echoed back, say): it travels as a JSON string that the page API turns back into the text.
    const std::string quoted = Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
    webkit_script_message_reply_return_error_message(pending.reply, quoted.c_str());
  }
}

Responder make_responder(AppState& app, WebKitScriptMessageReply* reply, JSCValue* message, std::string command) {
  std::shared_ptr<PendingReply> pending(new PendingReply, free_pending);
  pending->reply = webkit_script_message_reply_ref(reply);
  pending->context = GObjectPtr<JSCContext>::ref(jsc_value_get_context(message));
  return [weak = app.weak_from_this(), pending = std::move(pending), command = std::move(command)](
             bool ok, std::string text) mutable {
    if (ok && !Json::accept(text)) {
      ok = false;
      text = "command " + command + " answered with a value that is not JSON";
    }
    if (AppHandle::on_main_thread()) {
      send_reply(*pending, ok, text);
      pending.reset();
      return;
    }
    auto app = weak.lock();
    if (!app) return;
    post_to_main(*app, [pending = std::move(pending), ok, text = std::move(text)] { send_reply(*pending, ok, text); });
  };
}

struct Message {
  std::string cmd;
  Json args;
};

// Reads {key, cmd, args}; nullopt when the text is malformed or the key is not ours.
std::optional<Message> read_message(const Channel& channel, JSCValue* value, bool& had_key) {
  had_key = false;
  if (!jsc_value_is_string(value)) return std::nullopt;
  // By length: a C string would end at the first NUL of whatever the page posted.
  g_autoptr(GBytes) bytes = jsc_value_to_string_as_bytes(value);
  if (!bytes) return std::nullopt;
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  Json message = Json::parse(std::string_view(data ? data : "", data ? size : 0), nullptr, false);
  if (!message.is_object()) return std::nullopt;
  auto key = message.find("key");
  if (key == message.end() || !key->is_string()) return std::nullopt;
  if (!key_equals(key->get_ref<const std::string&>(), channel.key)) return std::nullopt;
  had_key = true;
  auto cmd = message.find("cmd");
  // An empty name is still a name: the access check answers it like any other that is no key.
  if (cmd == message.end() || !cmd->is_string()) return std::nullopt;
  Message out{cmd->get<std::string>(), Json::object()};
  if (auto args = message.find("args"); args != message.end()) out.args = std::move(*args);
  return out;
}

// The window whose web view uses this content manager, when it is still open.
std::shared_ptr<WindowState> window_of(AppState& app, const std::string& label, WebKitUserContentManager* manager) {
  auto window = find_window_state(app, label);
  if (!window || !window->webview) return nullptr;
  if (webkit_web_view_get_user_content_manager(window->webview) != manager) return nullptr;
  return window;
}

void handle_call(AppState& app, const std::shared_ptr<WindowState>& window, const std::string& label, Message message,
                 Responder responder) {
  std::optional<Url> url;
  if (window && window->webview) {
    if (const char* uri = webkit_web_view_get_uri(window->webview)) url = Url::parse(uri);
  }
  CallerOrigin origin;
  if (url) {
    origin.local = url->scheme() == app.local_scheme;
    if (!origin.local) origin.url = &*url;
  }
  if (!check_command_access(app.context.access, message.cmd, label, label, origin)) {
    responder(false, not_allowed_text(message.cmd));
    return;
  }
  std::optional<Window> handle;
  if (window) handle = Window(window);
  Invocation call(AppHandle(app.shared_from_this()), message.cmd, std::move(handle), label, std::move(message.args),
                  std::move(responder));
  if (call.command().starts_with("plugin:")) {
    run_plugin_command(call, app, call.command());
    return;
  }
  if (app.handler && app.handler(call)) return;
  call.reject("Command " + call.command() + " not found");
}

gboolean on_script_message(WebKitUserContentManager* manager, JSCValue* value, WebKitScriptMessageReply* reply,
                           gpointer user_data) {
  auto* data = static_cast<AttachData*>(user_data);
  auto app = data->app.lock();
  if (!app || !app->channel) {
    webkit_script_message_reply_return_error_message(reply, kRefusedText);
    return TRUE;
  }
  bool had_key = false;
  auto message = read_message(*app->channel, value, had_key);
  if (!message) {
    // The content is the page's and may be anything: it is not logged.
    std::fprintf(stderr, "window-shell: refused a page message %s in window %s\n",
                 had_key ? "that is malformed" : "without the invoke key", data->label.c_str());
    webkit_script_message_reply_return_error_message(reply, kRefusedText);
    return TRUE;
  }
  auto responder = make_responder(*app, reply, value, message->cmd);
  try {
    handle_call(*app, window_of(*app, data->label, manager), data->label, std::move(*message), std::move(responder));
  } catch (...) {
    // Unwinding dropped the invocation, which has answered the page; C frames are next.
    std::fprintf(stderr, "window-shell: a command handler threw in window %s\n", data->label.c_str());
  }
  return TRUE;
}

}  // namespace

void channel_create(AppState& app) {
  if (app.channel) return;
  auto channel = std::make_shared<Channel>();
  channel->key = make_invoke_key();
  if (app.context.config.global_page_api) {
    for (const std::string& script : app.context.page_api_scripts) {
      const std::string text = substitute_invoke_key(script, channel->key);
      channel->scripts.emplace_back(webkit_user_script_new(text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                           WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr,
                                                           nullptr));
    }
  }
  app.channel = std::move(channel);
}

void channel_attach(AppState& app, WindowState& window, WebKitUserContentManager* manager) {
  if (!app.channel) channel_create(app);
  channel_detach(app, window);
  Channel& channel = *app.channel;
  for (const UserScriptPtr& script : channel.scripts) webkit_user_content_manager_add_script(manager, script.get());
  const std::string name(kInvokeHandlerName);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, name.c_str(), nullptr);
  auto attachment = std::make_unique<Attachment>();
  const std::string signal = "script-message-with-reply-received::" + name;
  attachment->handler_id =
      g_signal_connect_data(manager, signal.c_str(), G_CALLBACK(on_script_message),
                            new AttachData{app.weak_from_this(), window.label}, free_attach_data, GConnectFlags(0));
  g_weak_ref_set(&attachment->manager, manager);
  channel.attachments[&window] = std::move(attachment);
}

void channel_detach(AppState& app, WindowState& window) {
  if (!app.channel) return;
  Channel& channel = *app.channel;
  if (auto found = channel.attachments.find(&window); found != channel.attachments.end()) {
    if (gpointer manager = g_weak_ref_get(&found->second->manager)) {
      g_signal_handler_disconnect(manager, found->second->handler_id);
      g_object_unref(manager);
    }
    channel.attachments.erase(found);
  }
  channel.listeners.erase(window.label);
  channel.watched_loads.erase(window.label);
}

}  // namespace ws
