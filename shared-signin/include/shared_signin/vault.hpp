// The vault entry on the desktop's Secret Service: one item found by the attributes
// service / username / target="default", whoever created it. Every operation answers within about
// 10 s, never prompts (a locked keyring is an error) and never autolaunches a session bus.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include "shared_signin/record.hpp"

namespace shared_signin {

struct VaultIds {
  std::string service;  // "io.lumvo.desktop.signin"
  std::string account;  // "shared"
};

VaultIds vault_ids();

// A record, none (no entry or an unusable secret), or the store's error text.
std::expected<std::optional<SharedRecord>, std::string> load_shared_record(const VaultIds& ids);
// Replaces the secret of the existing item(s) in place, or creates the item in the default keyring.
std::expected<void, std::string> vault_store(const VaultIds& ids, const std::string& secret);
// A missing entry is success.
std::expected<void, std::string> vault_delete(const VaultIds& ids);

}  // namespace shared_signin
