// The pure rules of the self-update: installer names and kinds, progress and size checks, and
// how an installer is started.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillnest {

inline constexpr std::size_t MAX_INSTALLER_NAME = 128;
inline constexpr std::string_view INSTALLER_KINDS[] = {".exe", ".msi", ".appimage", ".deb"};

// The part after the last "/" or "\", only A-Z a-z 0-9 "-" "." "_" kept, dots trimmed at both ends.
std::string clean_installer_name(std::string_view filename);
// nullopt when the cleaned name is usable, else the error text of lumvo_update_begin.
std::optional<std::string_view> installer_name_error(std::string_view cleaned);
// -1 without a total; else received/total in percent, rounded half away from zero, at most 100.
std::int32_t progress_percent(std::uint64_t received, std::uint64_t total);
// {"received":N,"total":N,"percent":N}
std::string progress_json(std::uint64_t received, std::uint64_t total);
// nullopt when the finished file may go on to the signature check, else the error text.
std::optional<std::string_view> install_size_error(std::optional<std::uint64_t> file_size, std::uint64_t total,
                                                   std::uint64_t received);

struct InstallerLaunch {
  std::vector<std::string> argv;  // program first
  bool make_executable = false;
};
// How to start the downloaded file at path, by its file name's kind.
InstallerLaunch installer_launch(const std::string& path);

}  // namespace quillnest
