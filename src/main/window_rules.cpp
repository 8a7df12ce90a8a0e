/*
 * Turns the page's optional label, size and title into values a window can be made with, using
 * defaults for what is missing.
 */
#include "main/window_rules.hpp"

#include <algorithm>

namespace quillnest {
namespace {

bool is_label_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// The least value goes first in std::max so that NaN yields it, as comparisons with NaN are false.
// With a least width of 320, 100 becomes 320, 9000 becomes 7680 and a missing width 1280.
ws::Size clamp_size(std::optional<double> width, std::optional<double> height, ws::Size least) {
  return {std::min(7680.0, std::max(least.width, width.value_or(1280.0))),
          std::min(4320.0, std::max(least.height, height.value_or(800.0)))};
}

}  // namespace

std::string clean_window_label(const std::optional<std::string>& label) {
  std::string cleaned;
  // Bytes of non-ASCII characters are never label characters, so a byte walk drops them whole.
  for (char c : label.value_or(std::string(DEFAULT_WINDOW_LABEL))) {
    if (!is_label_char(c)) continue;
    cleaned += c;
    if (cleaned.size() == MAX_LABEL_CHARS) break;
  }
  // A label such as "***" loses every character and falls back to the default.
  return cleaned.empty() ? std::string(DEFAULT_WINDOW_LABEL) : cleaned;
}

ws::Size window_ctl_size(std::optional<double> width, std::optional<double> height) {
  return clamp_size(width, height, {320.0, 240.0});
}

ws::Size open_window_size(std::optional<double> width, std::optional<double> height) {
  return clamp_size(width, height, {480.0, 360.0});
}

std::string default_window_title(const std::optional<std::string>& title) {
  return title.value_or("لوموو");
}

}  // namespace quillnest
