// One page command: its name, caller, payload and one-shot reply. Movable into a task and
// answerable from any thread, exactly once; one that is dropped unanswered answers
// "command NAME was dropped without a reply" rather than leave the page waiting.
#pragma once

#include <cstdint>
#include <expected>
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
  AppHandle app() const { return m_app; }

  // Argument readers. Errors are the exact texts the page receives:
  //   "invalid args `KEY` for command `CMD`: command CMD missing required key KEY"
  //   "invalid args `KEY` for command `CMD`: invalid type: GOT, expected WANT"
  // An optional argument that is absent or null is "not given".
  std::expected<Window, std::string> arg_window() const;
  std::expected<std::string, std::string> arg_string(std::string_view key) const;
  std::expected<std::optional<std::string>, std::string> arg_opt_string(std::string_view key) const;
  std::expected<std::optional<double>, std::string> arg_opt_number(std::string_view key) const;
  std::expected<std::optional<float>, std::string> arg_opt_f32(std::string_view key) const;
  std::expected<std::optional<std::uint64_t>, std::string> arg_opt_u64(std::string_view key) const;
  template <class T>
  std::expected<T*, std::string> arg_state() const {
    if (T* value = m_app.state<T>()) return value;
    return std::unexpected(missing_state_text());
  }

  // The one reply. Later calls are ignored.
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
