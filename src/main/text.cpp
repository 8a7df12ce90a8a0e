#include "main/text.hpp"

#include <glib.h>

namespace quillnest {
namespace {

// Decodes one code point of valid UTF-8 at text[i]; advances i. Invalid bytes count as one
// non-space character.
char32_t next_code_point(std::string_view text, std::size_t& i) {
  const gchar* p = text.data() + i;
  gunichar c = g_utf8_get_char_validated(p, static_cast<gssize>(text.size() - i));
  if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
    ++i;
    return U'\uFFFD';
  }
  i = static_cast<std::size_t>(g_utf8_next_char(p) - text.data());
  return static_cast<char32_t>(c);
}

}  // namespace

bool is_unicode_whitespace(char32_t c) {
  if (c <= 0x20) return c == 0x20 || (c >= 0x09 && c <= 0x0D);
  switch (c) {
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

std::string_view trim_whitespace(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t next = begin;
    if (!is_unicode_whitespace(next_code_point(text, next))) break;
    begin = next;
  }
  std::size_t end = begin;
  for (std::size_t i = begin; i < text.size();) {
    if (!is_unicode_whitespace(next_code_point(text, i))) end = i;
  }
  return text.substr(begin, end - begin);
}

std::string_view cut_code_points(std::string_view text, std::size_t max_chars) {
  std::size_t i = 0;
  for (std::size_t n = 0; n < max_chars && i < text.size(); ++n) next_code_point(text, i);
  return text.substr(0, i);
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string unicode_lower(std::string_view text) {
  // ASCII by hand so that a Turkish process locale cannot change "I"; the rest by GLib's tables.
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t run = i;
    while (run < text.size() && static_cast<unsigned char>(text[run]) >= 0x80) ++run;
    if (run > i) {
      std::string valid = utf8_lossy(text.substr(i, run - i));
      g_autofree gchar* lower = g_utf8_strdown(valid.data(), static_cast<gssize>(valid.size()));
      out += lower;
      i = run;
      continue;
    }
    char c = text[i++];
    out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return out;
}

std::string utf8_lossy(std::string_view bytes) {
  if (g_utf8_validate(bytes.data(), static_cast<gssize>(bytes.size()), nullptr)) return std::string(bytes);
  g_autofree gchar* valid = g_utf8_make_valid(bytes.data(), static_cast<gssize>(bytes.size()));
  return std::string(valid);
}

}  // namespace quillnest
