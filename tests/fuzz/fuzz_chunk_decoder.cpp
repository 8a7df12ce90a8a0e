// Fuzzes the update-chunk decoder against a plain one-value-at-a-time reading of the same rules.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

#include "main/chunk_decoder.hpp"

namespace {

// Gives nullopt at the first byte outside the alphabet, but "=" ends the reading, so bytes after
// it are not checked. Leftover bits that fill no byte are dropped.
std::optional<std::vector<std::uint8_t>> reference_decode(std::string_view data) {
  std::vector<std::uint8_t> out;
  std::uint32_t acc = 0;
  int bits = 0;
  for (unsigned char c : data) {
    int v;
    if (c >= 'A' && c <= 'Z') v = c - 'A';
    else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
    else if (c >= '0' && c <= '9') v = c - '0' + 52;
    else if (c == '+') v = 62;
    else if (c == '/') v = 63;
    else if (c == '\t' || c == '\n' || c == '\r' || c == ' ') continue;
    else if (c == '=') break;
    else return std::nullopt;
    // At most 6 bits wait here before a new value, so 24 bits are plenty and the shift cannot
    // overflow. "TW" gives 19 * 64 + 22 = 1238 with 12 bits; 1238 >> 4 is 77, "M".
    acc = ((acc << 6) | static_cast<std::uint32_t>(v)) & 0xFFFFFF;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>(acc >> bits));
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto fast = quillnest::decode_chunk(text);
  auto slow = reference_decode(text);
  if (fast.has_value() != slow.has_value()) std::abort();
  if (fast && *fast != *slow) std::abort();
  // Four characters carry three bytes, which bounds the output.
  if (fast && fast->size() > size * 3 / 4 + 1) std::abort();
  return 0;
}
