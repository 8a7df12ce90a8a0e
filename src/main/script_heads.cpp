#include "main/script_heads.hpp"

#include <cstddef>
#include <cstdio>

#include <glib.h>

#include "main/panel.hpp"
#include "window_shell/url.hpp"

extern const unsigned char qn_desktop_bridge_js[];
extern const std::size_t qn_desktop_bridge_js_size;

namespace quillnest {
namespace {

void append_code_point_escape(std::string& out, gunichar c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(c));
  out += buf;
}

bool is_printable(gunichar c) {
  if (c < 0x80) return c >= 0x20 && c < 0x7F;
  GUnicodeType type = g_unichar_type(c);
  // Line and paragraph separators end lines in older script engines.
  if (type == G_UNICODE_LINE_SEPARATOR || type == G_UNICODE_PARAGRAPH_SEPARATOR) return false;
  return g_unichar_isprint(c);
}

}  // namespace

std::string quote_js_string(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  const char* p = text.data();
  const char* end = text.data() + text.size();
  while (p < end) {
    // GLib's validating reader refuses NUL, which is a character of its own here.
    gunichar c = *p == '\0' ? 0 : g_utf8_get_char_validated(p, end - p);
    if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
      append_code_point_escape(out, 0xFFFD);
      ++p;
      continue;
    }
    const char* next = g_utf8_next_char(p);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case 0:
        // "\0" before a digit would read as an octal escape.
        if (next < end && *next >= '0' && *next <= '9') {
          append_code_point_escape(out, 0);
        } else {
          out += "\\0";
        }
        break;
      default:
        if (!g_unichar_ismark(c) && is_printable(c)) {
          out.append(p, next);
        } else {
          append_code_point_escape(out, c);
        }
    }
    p = next;
  }
  out += '"';
  return out;
}

std::string_view desktop_bridge_text() {
  return {reinterpret_cast<const char*>(qn_desktop_bridge_js), qn_desktop_bridge_js_size};
}

std::string main_script_head(std::string_view start_url, std::string_view boot_lang) {
  std::string script = "window.__LV_PANEL_URL=";
  script += quote_js_string(start_url);
  script += ";\nwindow.__LV_BOOT_LANG=";
  script += quote_js_string(boot_lang);
  script += ";\n";
  script += desktop_bridge_text();
  return script;
}

std::string extra_script_head() {
  std::optional<ws::Url> panel = ws::Url::parse(PANEL_ADDRESS);
  std::string script = "window.__LV_PANEL_URL=";
  script += quote_js_string(panel ? panel->serialize() : std::string(PANEL_ADDRESS));
  script += ";\n";
  script += desktop_bridge_text();
  return script;
}

}  // namespace quillnest
