/*
 * Decodes base64 through a 256-entry table, with a fast loop for clean groups of four characters
 * and a bytewise loop for everything else. The two alternate: the fast loop runs only while no
 * bits are pending, and hands over at the first group that holds a special byte.
 */
#include "main/chunk_decoder.hpp"

#include <array>

namespace quillnest {
namespace {

// The three markers lie above the six-bit values 0 to 63 and all have bit 6 set, which the group
// test in decode_chunk relies on.
constexpr std::uint8_t SKIP = 64;
constexpr std::uint8_t END = 65;
constexpr std::uint8_t BAD = 66;

constexpr std::array<std::uint8_t, 256> make_table() {
  std::array<std::uint8_t, 256> table{};
  for (auto& v : table) v = BAD;
  for (int i = 0; i < 26; ++i) {
    table['A' + i] = static_cast<std::uint8_t>(i);
    table['a' + i] = static_cast<std::uint8_t>(26 + i);
  }
  for (int i = 0; i < 10; ++i) table['0' + i] = static_cast<std::uint8_t>(52 + i);
  table['+'] = 62;
  table['/'] = 63;
  table['\t'] = table['\n'] = table['\r'] = table[' '] = SKIP;
  table['='] = END;
  return table;
}

constexpr std::array<std::uint8_t, 256> TABLE = make_table();

}  // namespace

std::optional<std::vector<std::uint8_t>> decode_chunk(std::string_view data) {
  const auto* in = reinterpret_cast<const unsigned char*>(data.data());
  const std::size_t n = data.size();
  // An upper bound, since the writes through o are unchecked: 7 characters reserve 6 bytes and
  // yield at most 5.
  std::vector<std::uint8_t> out(n / 4 * 3 + 3);
  std::uint8_t* o = out.data();
  std::uint32_t acc = 0;
  int bits = 0;
  std::size_t i = 0;
  while (i < n) {
    // Whole groups of four values while the bit reservoir is empty.
    if (bits == 0) {
      while (i + 4 <= n) {
        std::uint32_t a = TABLE[in[i]], b = TABLE[in[i + 1]], c = TABLE[in[i + 2]], d = TABLE[in[i + 3]];
        // One marker among the four lifts the OR to 64 or more; the bytewise loop then sorts out
        // which it was.
        if ((a | b | c | d) >= 64) break;
        // "TWFu" gives 19, 22, 5, 46, which pack into 0x4D616E, the bytes of "Man".
        std::uint32_t v = (a << 18) | (b << 12) | (c << 6) | d;
        o[0] = static_cast<std::uint8_t>(v >> 16);
        o[1] = static_cast<std::uint8_t>(v >> 8);
        o[2] = static_cast<std::uint8_t>(v);
        o += 3;
        i += 4;
      }
      if (i >= n) break;
    }
    std::uint8_t v = TABLE[in[i++]];
    if (v < 64) {
      acc = (acc << 6) | v;
      bits += 6;
      if (bits >= 8) {
        bits -= 8;
        *o++ = static_cast<std::uint8_t>(acc >> bits);
        // Keeps just the pending bits: after "TW", 12 bits emit "M" and leave 4. Bits still
        // pending at the end are dropped.
        acc &= (1u << bits) - 1;
      }
    } else if (v == SKIP) {
      continue;
    } else if (v == END) {
      break;
    } else {
      return std::nullopt;
    }
  }
  out.resize(static_cast<std::size_t>(o - out.data()));
  return out;
}

}  // namespace quillnest
