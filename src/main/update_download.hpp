// The self-update's file work behind the three update commands: start a download, append a
// chunk, check and start the finished installer.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "main/update_slot.hpp"

namespace quillnest {

// TMPDIR (when set and not empty), else "/tmp".
std::filesystem::path temp_directory();

// Creates the empty download file in temp_dir/"lumvo-update" and restarts the slot with it.
std::expected<std::filesystem::path, std::string> update_begin(UpdateSlot& slot, std::string_view filename,
                                                               std::uint64_t total,
                                                               const std::filesystem::path& temp_dir);

struct ChunkProgress {
  std::uint64_t received = 0;
  std::uint64_t total = 0;
};
// Decodes and appends one base64 chunk; the progress after it.
std::expected<ChunkProgress, std::string> update_chunk(UpdateSlot& slot, std::string_view data);

// A finished download that passed the checks, with the folder and the file it was read from.
struct CheckedInstaller {
  std::filesystem::path path;
  std::shared_ptr<const UniqueFd> folder;
  UniqueFd file;
};

// The finished file when its sizes agree and its signature verifies against the key.
std::expected<CheckedInstaller, std::string> update_check_install(UpdateSlot& slot, std::string_view signature,
                                                                  const std::filesystem::path& key_path);
// Starts the checked file by its kind, not waited for; "Failed to start installer: …" on failure.
std::expected<void, std::string> start_installer(const CheckedInstaller& installer);

}  // namespace quillnest
