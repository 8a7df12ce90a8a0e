#include "json_text.hpp"

#include <locale.h>
#include <stdlib.h>

#include <cmath>
#include <optional>
#include <string>

namespace shared_signin::detail {

namespace {

bool is_plain_json_text(std::string_view text) {
  return !text.starts_with("\xEF\xBB\xBF") && text.find('\0') == std::string_view::npos;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The length of the JSON number that starts the text, 0 when none does (what is malformed stays
// for nlohmann to refuse).
std::size_t number_length(std::string_view text) {
  std::size_t i = 0;
  const auto digits = [&] {
    const std::size_t from = i;
    while (i < text.size() && is_digit(text[i])) ++i;
    return i > from;
  };
  if (i < text.size() && text[i] == '-') ++i;
  if (i < text.size() && text[i] == '0') {
    ++i;
  } else if (!digits()) {
    return 0;
  }
  if (i < text.size() && text[i] == '.') {
    ++i;
    if (!digits()) return 0;
  }
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (!digits()) return 0;
  }
  return i;
}

// nlohmann refuses a number exactly when strtod makes it infinite; strtod in the C locale, so that a
// process locale with a decimal comma changes nothing.
bool is_beyond_double(std::string_view number) {
  // Without an exponent, up to 308 digits always fit.
  if (number.size() <= 308 && number.find_first_of("eE") == std::string_view::npos) return false;
  static const locale_t c_locale = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  if (c_locale == static_cast<locale_t>(nullptr)) return false;
  const std::string digits(number);
  return std::isinf(::strtod_l(digits.c_str(), nullptr, c_locale));
}

// The text with every number beyond the double range replaced by the largest double of its sign, or
// nullopt when it holds none. Strings are passed over whole, escapes included.
std::optional<std::string> with_finite_numbers(std::string_view text) {
  std::optional<std::string> out;
  std::size_t copied = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '"') {
      for (++i; i < text.size() && text[i] != '"'; ++i) {
        if (text[i] == '\\') ++i;
      }
      ++i;
      continue;
    }
    const std::size_t length = c == '-' || is_digit(c) ? number_length(text.substr(i)) : 0;
    if (length == 0) {
      ++i;
      continue;
    }
    if (is_beyond_double(text.substr(i, length))) {
      if (!out) out.emplace();
      out->append(text.substr(copied, i - copied));
      out->append(c == '-' ? "-1.7976931348623157e308" : "1.7976931348623157e308");
      copied = i + length;
    }
    i += length;
  }
  if (out) out->append(text.substr(copied));
  return out;
}

}  // namespace

nlohmann::json parse_json_text(std::string_view text, const nlohmann::json::parser_callback_t& callback) {
  if (!is_plain_json_text(text)) return nlohmann::json(nlohmann::json::value_t::discarded);
  if (const auto finite = with_finite_numbers(text)) return nlohmann::json::parse(*finite, callback, false);
  return nlohmann::json::parse(text, callback, false);
}

}  // namespace shared_signin::detail
