/*
 * Carries out the page's window requests: changing the calling window, opening a further window on
 * the panel's host, or starting another copy of the program. Each command reads its arguments
 * first and rejects on the first bad one, before any window is touched. The two opening commands
 * pass their address through panel_host_address before acting, and sizes and labels go through the
 * window rules.
 */
#include "main/window_commands.hpp"

#include "main/panel_address.hpp"
#include "main/process.hpp"
#include "main/script_heads.hpp"
#include "main/window_rules.hpp"

namespace quillnest {
namespace {

void answer(ws::Invocation& inv, const ws::Status& status) {
  if (status) {
    inv.resolve_null();
  } else {
    inv.reject(status.error());
  }
}

// Only the result of set_size decides the answer; failures to leave fullscreen, unmaximize or
// center are ignored. The first two come before sizing so that the new size is applied to a normal
// window.
ws::Status resize(const ws::Window& window, std::optional<double> width, std::optional<double> height) {
  ws::Size size = window_ctl_size(width, height);
  (void)window.set_fullscreen(false);
  (void)window.unmaximize();
  if (ws::Status sized = window.set_size(size.width, size.height); !sized) return sized;
  (void)window.center();
  return {};
}

// The refusal texts of one command's address checks.
struct AddressTexts {
  const char* no_panel;
  const char* bad;
  const char* foreign;
};

// An https address on the panel's host, parsed; else the first check's refusal text.
std::expected<ws::Url, std::string> panel_host_address(const std::string& text, const AddressTexts& refusals) {
  // The checks run in a fixed order, so a missing panel address is reported even when the text
  // itself is bad.
  const std::optional<ws::Url>& panel = panel_url();
  if (!panel) return std::unexpected(std::string(refusals.no_panel));
  std::optional<ws::Url> target = ws::Url::parse(text);
  if (!target) return std::unexpected(std::string(refusals.bad));
  if (!is_https_on_panel_host(*target, *panel)) return std::unexpected(std::string(refusals.foreign));
  return std::move(*target);
}

// The outer optional is empty for an unknown op, which keeps that case apart from a known op whose
// window call failed.
std::optional<ws::Status> run_window_op(const ws::Window& window, std::string_view op, std::optional<double> width,
                                        std::optional<double> height) {
  if (op == "size") return resize(window, width, height);
  if (op == "close") return window.close();
  if (op == "front") {
    (void)window.show();
    return window.set_focus();
  }
  if (op == "framed") return window.set_decorations(true);
  if (op == "frameless") return window.set_decorations(false);
  if (op == "maximize") return window.maximize();
  if (op == "fullscreen") return window.set_fullscreen(true);
  return std::nullopt;
}

}  // namespace

void lumvo_window_ctl(ws::Invocation& inv) {
  auto window = inv.arg_window();
  if (!window) return inv.reject(window.error());
  auto op = inv.arg_string("op");
  if (!op) return inv.reject(op.error());
  // Width and height are read for every op though only "size" uses them, so a bad width rejects
  // "close" as well.
  auto width = inv.arg_opt_number("width");
  if (!width) return inv.reject(width.error());
  auto height = inv.arg_opt_number("height");
  if (!height) return inv.reject(height.error());

  std::optional<ws::Status> status = run_window_op(*window, *op, *width, *height);
  if (!status) return inv.reject("lumvo_window_ctl: unknown op");
  answer(inv, *status);
}

void lumvo_open_window(ws::Invocation& inv) {
  auto url = inv.arg_string("url");
  if (!url) return inv.reject(url.error());
  auto width = inv.arg_opt_number("width");
  if (!width) return inv.reject(width.error());
  auto height = inv.arg_opt_number("height");
  if (!height) return inv.reject(height.error());
  auto label_arg = inv.arg_opt_string("label");
  if (!label_arg) return inv.reject(label_arg.error());
  auto title = inv.arg_opt_string("title");
  if (!title) return inv.reject(title.error());

  auto target = panel_host_address(*url, {"lumvo_open_window: no panel address", "lumvo_open_window: bad address",
                                          "lumvo_open_window: foreign host refused"});
  if (!target) return inv.reject(target.error());

  std::string label = clean_window_label(*label_arg);
  ws::AppHandle app = inv.app();
  // A window already open under the label is only raised: it keeps its address, size and title.
  // Calls without a label share the default one, so a second such call raises the first one's
  // window while that is open.
  if (std::optional<ws::Window> open = app.find_window(label)) {
    (void)open->show();
    (void)open->set_focus();
    return inv.resolve_null();
  }

  ws::Size size = open_window_size(*width, *height);
  // Loads the parsed address written back out, not the page's text, so the address opened is the
  // one that was checked.
  auto built = ws::WindowBuilder(app, label, ws::ExternalUrl{target->serialize()})
                   .title(default_window_title(*title))
                   .inner_size(size.width, size.height)
                   .focused(true)
                   .webview_focused(true)
                   .init_script(extra_script_head())
                   .build();
  if (!built) return inv.reject(built.error());
  (void)built->set_focus();
  inv.resolve_null();
}

void lumvo_open_app_window(ws::Invocation& inv) {
  auto url = inv.arg_string("url");
  if (!url) return inv.reject(url.error());

  // These two refusals carry no command prefix.
  auto target = panel_host_address(*url, {"lumvo_open_app_window: no panel address", "bad address",
                                          "foreign host refused"});
  if (!target) return inv.reject(target.error());

  auto exe = own_executable_path();
  if (!exe) return inv.reject(exe.error());
  // A full second shell that opens the address as its start address; never waited for.
  auto started = spawn_detached({exe->string(), target->serialize()}, ChildOutput::Inherit);
  if (!started) return inv.reject(started.error());
  inv.resolve_null();
}

}  // namespace quillnest
