// One page command: its name, caller, payload and one-shot reply. Movable into a task and
// answerable from any thread, exactly once; one that is dropped unanswered answers
// "command NAME was dropped without a reply" rather than leave the page waiting.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "window_shell/app.hpp"
#include "window_shell/window.hpp"

namespace ws {

// Delivers the single reply; implemented by the channel. ok=true: json is the value's JSON
// text; ok=false: json is the error text (plain, not JSON).
using Responder = std::function<void(bool ok, std::string text)>;

class Invocation {
 public:
  Invocation(AppHandle app, std::string command, std::optional<Window> window, std::string webview_label,
             nlohmann::json payload, Responder responder);
  Invocation(Invocation&&) noexcept;
  Invocation& operator=(Invocation&&) noexcept;
  Invocation(const Invocation&) = delete;
  Invocation& operator=(const Invocation&) = delete;
  ~Invocation();

  const std::string& command() const { return m_command; }
  const nlohmann::json& payload() const { return m_payload; }
  const std::string& webview_label() const { return m_webview_label; }
  const std::optional<Window>& window() const { return m_window; }
  AppHandle app() const { return m_app; }

  // Argument readers. Errors are the exact texts the page receives:
  //   "invalid args `KEY` for command `CMD`: command CMD missing required key KEY"
  //   "invalid args `KEY` for command `CMD`: invalid type: GOT, expected WANT"
  // An optional argument that is absent or null is "not given".
  // The calling window; "the calling web view is not the web view of a window" when there is none.
  std::expected<Window, std::string> arg_window() const;
  std::expected<std::string, std::string> arg_string(std::string_view key) const;
  std::expected<std::optional<std::string>, std::string> arg_opt_string(std::string_view key) const;
  std::expected<std::optional<double>, std::string> arg_opt_number(std::string_view key) const;
  std::expected<std::optional<float>, std::string> arg_opt_f32(std::string_view key) const;
  std::expected<std::optional<std::uint64_t>, std::string> arg_opt_u64(std::string_view key) const;
  std::expected<std::optional<bool>, std::string> arg_opt_bool(std::string_view key) const;
  // The raw value of a named argument; nullptr when absent or null.
  const nlohmann::json* arg_raw(std::string_view key) const;
  // The reader texts, for readers of other kinds.
  std::string missing_arg_text(std::string_view key) const;
  std::string wrong_type_text(std::string_view key, std::string_view expected, const nlohmann::json& got) const;
  template <class T>
  std::expected<T*, std::string> arg_state() const {
    if (T* value = m_app.valid() ? m_app.state<T>() : nullptr) return value;
    return std::unexpected(missing_state_text());
  }

  // The one reply. Later calls are ignored. A resolve_json text that is not JSON reaches the page
  // as an error naming the command.
  void resolve_json(std::string json_text);
  void resolve_null() { resolve_json("null"); }
  void resolve_bool(bool value) { resolve_json(value ? "true" : "false"); }
  void resolve_string(std::string_view value);
  void resolve_number(double value);
  void reject(std::string error);
  bool answered() const { return !m_responder; }

 private:
  std::string missing_state_text() const;
  AppHandle m_app;
  std::string m_command;
  std::optional<Window> m_window;
  std::string m_webview_label;
  nlohmann::json m_payload;
  Responder m_responder;
};

}  // namespace ws
