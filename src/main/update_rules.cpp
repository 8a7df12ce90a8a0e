/*
 * Decides, without touching files or processes, how the self-update names, measures and launches
 * an installer. The byte counts become progress or a refusal, and the name's ending picks the
 * command line. The functions share no state, but installer_name_error expects a name that
 * clean_installer_name has already reduced.
 */
#include "main/update_rules.hpp"

#include <cmath>
#include <filesystem>

#include "main/text.hpp"

namespace quillnest {
namespace {

bool is_name_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_';
}

}  // namespace

std::string clean_installer_name(std::string_view filename) {
  std::size_t slash = filename.find_last_of("/\\");
  if (slash != std::string_view::npos) filename.remove_prefix(slash + 1);
  std::string kept;
  for (char c : filename) {
    if (is_name_char(c)) kept += c;
  }
  std::size_t begin = kept.find_first_not_of('.');
  if (begin == std::string::npos) return {};
  std::size_t end = kept.find_last_not_of('.');
  return kept.substr(begin, end - begin + 1);
}

std::optional<std::string_view> installer_name_error(std::string_view cleaned) {
  if (cleaned.empty() || cleaned.size() > MAX_INSTALLER_NAME) return "bad installer name";
  std::string lower = ascii_lower(cleaned);
  for (std::string_view kind : INSTALLER_KINDS) {
    if (lower.ends_with(kind)) return std::nullopt;
  }
  return "unsupported installer kind";
}

std::int32_t progress_percent(std::uint64_t received, std::uint64_t total) {
  if (total == 0) return -1;
  double percent = std::round(static_cast<double>(received) / static_cast<double>(total) * 100.0);
  // Capped before the cast, as a large received over a small total could exceed the int32 range;
  // 250 of 200 gives 100.
  return percent > 100.0 ? 100 : static_cast<std::int32_t>(percent);
}

std::string progress_json(std::uint64_t received, std::uint64_t total) {
  return "{\"received\":" + std::to_string(received) + ",\"total\":" + std::to_string(total) +
         ",\"percent\":" + std::to_string(progress_percent(received, total)) + "}";
}

std::optional<std::string_view> install_size_error(std::optional<std::uint64_t> file_size, std::uint64_t total,
                                                   std::uint64_t received) {
  if (!file_size || *file_size == 0 || *file_size != received) return "incomplete download";
  // A total of 0 means none was given, so only the file size and received must agree.
  if (total != 0 && total != received) return "size mismatch";
  return std::nullopt;
}

InstallerLaunch installer_launch(const std::string& path) {
  std::string name = ascii_lower(std::filesystem::path(path).filename().string());
  if (name.ends_with(".exe") || name.ends_with(".msi")) return {{path, "/S", "/UPDATE", "/R"}, false};
  // Run directly, so it needs the execute bit; a .deb falls through to xdg-open.
  if (name.ends_with(".appimage")) return {{path}, true};
  return {{"xdg-open", path}, false};
}

}  // namespace quillnest
