/*
 * Derives the panel title and the boot language from the locale environment variables. Both take
 * an EnvReader, so a caller can supply its own values, and the overloads without arguments read
 * the real environment.
 */
#include "main/locale.hpp"

#include <array>
#include <cstdlib>

#include <glib.h>

#include "main/text.hpp"

namespace quillnest {
namespace {

// Searched in this order, so LC_ALL wins over LC_MESSAGES and LANG.
constexpr std::array<std::string_view, 3> LOCALE_VARS = {"LC_ALL", "LC_MESSAGES", "LANG"};
constexpr std::array<std::string_view, 5> PERSIAN_CODES = {"fa", "fas", "per", "pes", "prs"};

// The text before the first "-", ".", "@" or "_".
std::string_view language_part(std::string_view text) {
  // With no separator, find_first_of gives npos and the whole text is kept; "fa_IR.UTF-8" gives
  // "fa".
  return text.substr(0, text.find_first_of("-.@_"));
}

std::optional<std::string> chosen_locale(const EnvReader& env) {
  for (std::string_view name : LOCALE_VARS) {
    std::optional<std::string> value = env(name);
    if (!value) continue;
    std::string_view trimmed = trim_whitespace(*value);
    // A blank variable counts as unset and the search moves on to the next one.
    if (!trimmed.empty()) return std::string(trimmed);
  }
  return std::nullopt;
}

// The first non-empty entry of LANGUAGE, when there is one.
std::optional<std::string> first_language(const EnvReader& env) {
  std::optional<std::string> value = env("LANGUAGE");
  if (!value) return std::nullopt;
  std::string_view rest = trim_whitespace(*value);
  while (!rest.empty()) {
    std::size_t colon = rest.find(':');
    std::string_view piece = trim_whitespace(rest.substr(0, colon));
    // Copied because piece points into the local value. For ":fa:en" the empty first entry is
    // skipped and "fa" is returned.
    if (!piece.empty()) return std::string(piece);
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> read_env_var(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  // A value that is not valid UTF-8 is treated as if the variable were unset.
  if (!value || !g_utf8_validate(value, -1, nullptr)) return std::nullopt;
  return std::string(value);
}

bool is_persian_locale(std::string_view text) {
  std::string_view trimmed = trim_whitespace(text);
  if (trimmed.empty()) return false;
  std::string lang = ascii_lower(language_part(trimmed));
  for (std::string_view code : PERSIAN_CODES) {
    if (lang == code) return true;
  }
  return false;
}

std::string panel_title_for_locale(const EnvReader& env) {
  std::optional<std::string> locale = chosen_locale(env);
  if (!locale) return std::string(TITLE_EN);
  // Decided before LANGUAGE is read, so LC_ALL=C gives the English title even with LANGUAGE=fa.
  if (*locale == "C" || *locale == "POSIX" || locale->starts_with("C.")) return std::string(TITLE_EN);
  // LANGUAGE outranks the locale: LANG=en_US.UTF-8 with LANGUAGE=fa:en tests "fa" and gives the
  // Persian title.
  std::string tested = first_language(env).value_or(*locale);
  return std::string(is_persian_locale(tested) ? TITLE_FA : TITLE_EN);
}

std::string panel_title_for_locale() { return panel_title_for_locale(read_env_var); }

std::string boot_lang(const EnvReader& env) {
  for (std::string_view name : LOCALE_VARS) {
    std::optional<std::string> value = env(name);
    if (!value) continue;
    std::string piece = unicode_lower(language_part(*value));
    // Other lengths fall through to the next variable: LC_ALL=C gives "c" and is passed over, then
    // LANG=de_DE gives "de". If none fits, the result is empty.
    if (piece.size() == 2) return piece;
  }
  return {};
}

std::string boot_lang() { return boot_lang(read_env_var); }

}  // namespace quillnest
