// Authenticity of a downloaded installer: an Ed25519 signature over the whole file, checked
// against the update-signing key installed beside the program.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace quillnest {

inline constexpr std::string_view SIGNATURE_MISSING = "lumvo_update_install: installer signature is missing";
inline constexpr std::string_view SIGNATURE_INVALID = "lumvo_update_install: installer signature does not verify";

// <dir of the executable>/../share/lumvo-quillnest/update-signing-key.pem
std::filesystem::path update_signing_key_path();
// Checks the base64 signature over the whole content of the open file (read from its start, the
// descriptor's offset aside); the error is one of the two texts.
std::expected<void, std::string_view> verify_installer_signature(int file_fd, std::string_view signature_base64,
                                                                 const std::filesystem::path& key_path);
// The same for the file at a path.
std::expected<void, std::string_view> verify_installer_signature(const std::filesystem::path& file,
                                                                 std::string_view signature_base64,
                                                                 const std::filesystem::path& key_path);

}  // namespace quillnest
