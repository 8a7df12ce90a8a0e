// The main window's title and the boot language, both chosen from the locale variables.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quillnest {

inline constexpr std::string_view TITLE_EN = "Quill Nest";
inline constexpr std::string_view TITLE_FA = "لانهٔ قلم";

// A variable's value, or nullopt when it is unset or not valid UTF-8.
using EnvReader = std::function<std::optional<std::string>(std::string_view name)>;
std::optional<std::string> read_env_var(std::string_view name);

bool is_persian_locale(std::string_view text);
std::string panel_title_for_locale(const EnvReader& env);
std::string panel_title_for_locale();
// A two-byte language code, or empty.
std::string boot_lang(const EnvReader& env);
std::string boot_lang();

}  // namespace quillnest
