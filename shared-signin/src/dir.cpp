#include "shared_signin/dir.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "text.hpp"

namespace shared_signin {

namespace {

// A set, non-empty variable's raw bytes, else nullptr.
const char* non_empty_env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

// The low 32 bits of 64-bit FNV-1a; the other apps use exactly this, not the 32-bit variant.
std::uint32_t fnv1a64_low32(std::string_view bytes) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (const char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ULL;
  }
  return static_cast<std::uint32_t>(hash);
}

}  // namespace

std::string signin_dir_name(std::string_view home) {
  char digits[9];
  std::snprintf(digits, sizeof digits, "%08x", static_cast<unsigned>(fnv1a64_low32(home)));
  return std::string("lumvo-signin-") + digits;
}

std::filesystem::path signin_dir() {
  if (const char* dir = non_empty_env("LUMVO_SIGNIN_DIR")) return std::filesystem::path(dir);
  const char* base = non_empty_env("XDG_RUNTIME_DIR");
  if (base == nullptr) base = non_empty_env("TMPDIR");
  if (base == nullptr) base = "/tmp";
  const char* home_value = std::getenv("HOME");
  std::string_view home = home_value != nullptr ? home_value : "";
  if (!text::is_utf8(home)) home = {};
  return std::filesystem::path(base) / signin_dir_name(home);
}

}  // namespace shared_signin
