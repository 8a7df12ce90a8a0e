// The base64 reader of update chunks and signatures: one pass, white space skipped, the first
// "=" ends the data, no padding rules.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace quillnest {

// nullopt when data holds a byte outside the alphabet (bad base64).
std::optional<std::vector<std::uint8_t>> decode_chunk(std::string_view data);

}  // namespace quillnest
