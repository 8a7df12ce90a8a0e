// The sign-out marker "signed-out-at" in the sign-in directory and the millisecond wall clock.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace shared_signin {

// Stamp in "signed-out-at"; 0 when missing or unusable (a link, not a regular file of ours, in a
// directory that is not ours). Never creates anything.
std::int64_t read_signed_out_at(const std::filesystem::path& dir);
// Parses marker text (already read); 0 when unusable.
std::int64_t parse_signed_out_at(std::string_view text);
// Wall clock in milliseconds since the epoch; 0 before the epoch.
std::int64_t now_millis();
// Writes max(now_millis(), read_signed_out_at(dir) + 1) into the directory made private first; a
// directory that is not ours is left alone. Failures ignored. Call under the lock.
void write_signed_out_marker(const std::filesystem::path& dir);

}  // namespace shared_signin
