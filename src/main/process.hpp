// Starting programs: run and wait for the status, or start without waiting (reaped in the
// background, so no zombies collect). Programs are looked up on the search path.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace quillnest {

// Standard output and standard error of the child; standard input is always inherited.
enum class ChildOutput { Inherit, Null };

// The exit code (128 + signal number when killed), or the operating system's error text.
std::expected<int, std::string> run_and_wait(const std::vector<std::string>& argv, ChildOutput output);
std::expected<void, std::string> spawn_detached(const std::vector<std::string>& argv, ChildOutput output);
// The running program's own file, or the operating system's error text.
std::expected<std::filesystem::path, std::string> own_executable_path();
// The operating system's text for an errno value.
std::string os_error_text(int error);

}  // namespace quillnest
