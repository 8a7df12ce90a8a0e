/*
 * Trims Unicode white space from both ends of UTF-8 text by walking inward one code point at a
 * time; the result is a view into the caller's bytes, which must outlive it.
 */
#include "signin/whitespace.hpp"

#include <glib.h>

namespace quillnest::signin {

namespace {

// GLib leaves out VT and NEL, which the Unicode White_Space property includes.
bool is_white_space(gunichar c) { return g_unichar_isspace(c) || c == 0x0B || c == 0x85; }

}  // namespace

std::string_view trim_whitespace(std::string_view text) {
  if (text.empty() || !g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return text;
  const char* begin = text.data();
  const char* end = begin + text.size();
  while (begin < end && is_white_space(g_utf8_get_char(begin))) begin = g_utf8_next_char(begin);
  // For all-white text begin has already reached end, so this loop is skipped and the view is
  // empty.
  while (end > begin) {
    const char* last = g_utf8_find_prev_char(begin, end);
    if (last == nullptr || !is_white_space(g_utf8_get_char(last))) break;
    end = last;
  }
  return {begin, static_cast<std::size_t>(end - begin)};
}

}  // namespace quillnest::signin
