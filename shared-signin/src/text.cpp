/*
 * Decodes UTF-8 strictly and builds validation and trimming on that one decoder; integer parsing
 * stands apart. is_utf8 steps forward by each decoded length, while trim_whitespace also walks
 * backwards through sequence_before. A decoded length of 0 marks malformed bytes and stops both
 * walks. The trimmed view points into the caller's buffer, which must outlive it.
 */
#include "text.hpp"

#include <charconv>

namespace shared_signin::text {

namespace {

struct Decoded {
  char32_t code = 0;
  std::size_t length = 0;  // 0 when the bytes at the position are not a well-formed sequence
};

// The caller keeps i below bytes.size(), since the lead byte is read unchecked. E2 82 AC gives 2,
// then 0x82, then 0x20AC with length 3.
Decoded decode_at(std::string_view bytes, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  const unsigned char lead = byte(i);
  if (lead < 0x80) return {lead, 1};
  std::size_t length = 0;
  char32_t code = 0;
  char32_t minimum = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, code = lead & 0x1F, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code = lead & 0x0F, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code = lead & 0x07, minimum = 0x10000;
  } else {
    return {};
  }
  if (i + length > bytes.size()) return {};
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return {};
    code = (code << 6) | (byte(i + k) & 0x3F);
  }
  // Rejects values spelled with too many bytes, such as E0 80 80 for 0, as well as surrogates and
  // the values past 0x10FFFF that lead byte F4 can still reach.
  if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return {};
  return {code, length};
}

// The Unicode White_Space property.
bool is_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Start of the UTF-8 sequence that ends right before `end`, or `end` when none does.
std::size_t sequence_before(std::string_view bytes, std::size_t end) {
  // Only a sequence whose decoded length equals the distance to end counts: for E2 82 AC the tries
  // of 1 and 2 bytes start on continuation bytes and fail, and the third matches.
  for (std::size_t length = 1; length <= 4 && length <= end; ++length) {
    const Decoded d = decode_at(bytes, end - length);
    if (d.length == length) return end - length;
  }
  return end;
}

}  // namespace

bool is_utf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    const Decoded d = decode_at(bytes, i);
    if (d.length == 0) return false;
    i += d.length;
  }
  return true;
}

std::string_view trim_whitespace(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const Decoded d = decode_at(text, begin);
    if (d.length == 0 || !is_space(d.code)) break;
    begin += d.length;
  }
  std::size_t end = text.size();
  while (end > begin) {
    const std::size_t start = sequence_before(text, end);
    if (start == end || start < begin || !is_space(decode_at(text, start).code)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

std::optional<std::int64_t> parse_i64(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  // With one sign already removed, a second one as in "+-5" fails here.
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  // Parse the magnitude as unsigned so that the minimum value fits.
  std::uint64_t magnitude = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  constexpr std::uint64_t max = static_cast<std::uint64_t>(INT64_MAX);
  if (negative) {
    if (magnitude > max + 1) return std::nullopt;
    // The magnitude of -9223372036854775808 is max + 1, which int64_t cannot hold before negation,
    // so the minimum is returned directly.
    return magnitude == max + 1 ? INT64_MIN : -static_cast<std::int64_t>(magnitude);
  }
  if (magnitude > max) return std::nullopt;
  return static_cast<std::int64_t>(magnitude);
}

}  // namespace shared_signin::text
