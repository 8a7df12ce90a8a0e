// Host reading as the web engine does it: percent-decoding, domain to ASCII (libidn2, UTS #46
// non-transitional), the IPv4 forms "0x7f.1", "0177.0.0.1", "2130706433", and IPv6 with "::".
#include "url_host.hpp"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include <idn2.h>

namespace ws::url_parts {
namespace {

// Turns the raw host text of a URL into its normal form and supplies the byte-level helpers the
// URL reader shares. read_host picks the route: brackets lead to the IPv6 reader and writer, a
// scheme that is not special to the opaque text check, and the rest to percent-decoding,
// domain_to_ascii and, when the last label is a number, read_ipv4. These steps work on one
// another's output, so their order decides what is accepted. Nothing is kept between calls, and a
// refusal travels back as nullopt.
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

int hex_value(char c) {
  if (is_ascii_digit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// "%" is in none of the sets, so escapes already in the input are not encoded twice.
bool in_set(unsigned char c, EncodeSet set) {
  if (c < 0x20 || c > 0x7e) return true;
  auto any_of = [c](std::string_view chars) { return chars.find(static_cast<char>(c)) != std::string_view::npos; };
  switch (set) {
    case EncodeSet::Control: return false;
    case EncodeSet::Fragment: return any_of(" \"<>`");
    case EncodeSet::Query: return any_of(" \"#<>");
    case EncodeSet::SpecialQuery: return any_of(" \"#<>'");
    case EncodeSet::Path: return any_of(" \"#<>?^`{}");
    case EncodeSet::Userinfo: return any_of(" \"#<>?^`{}/:;=@[\\]|");
  }
  return true;
}

bool is_forbidden_host_char(unsigned char c) {
  // Zero is tested apart because the literal, read as a C string, cannot hold it. "%" is allowed
  // here, so opaque hosts keep their escapes.
  return c == 0 || std::string_view("\t\n\r #/:<>?@[\\]^|").find(static_cast<char>(c)) != std::string_view::npos;
}

bool is_forbidden_domain_char(unsigned char c) { return is_forbidden_host_char(c) || c < 0x20 || c == '%' || c == 0x7f; }

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A "%" without two hex digits after it stays, and domain_to_ascii refuses it later. Decoding
    // is a single pass: "%2541" gives "%41", which still holds a "%" and is refused too.
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// Returns at least one part, so callers may use back(): "" gives one empty part, "a." gives "a"
// and "". The parts point into text, which must outlive them.
std::vector<std::string_view> split_dots(std::string_view text) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    const std::size_t dot = text.find('.', start);
    parts.push_back(text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) return parts;
    start = dot + 1;
  }
}

// Numbers beyond 2^32 are capped there: every check below refuses them alike.
constexpr std::uint64_t kCap = std::uint64_t(1) << 32;

// "0177" is octal 127, "0x7f" is hex 127, "08" fails on the digit 8, and a bare "0x" is 0 because
// no digits are left to read.
std::optional<std::uint64_t> ipv4_number(std::string_view text) {
  if (text.empty()) return std::nullopt;
  int radix = 10;
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    radix = 16;
  } else if (text.size() >= 2 && text[0] == '0') {
    text.remove_prefix(1);
    radix = 8;
  }
  std::uint64_t value = 0;
  for (char c : text) {
    const int digit = hex_value(c);
    if (digit < 0 || digit >= radix) return std::nullopt;
    // Capping after each digit keeps the next product within 64 bits, however long the text is.
    value = std::min(value * radix + digit, kCap);
  }
  return value;
}

bool ends_in_number(std::string_view domain) {
  std::vector<std::string_view> parts = split_dots(domain);
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  const std::string_view last = parts.back();
  // "a.08" counts as a number although 08 is no valid octal: read_ipv4 then refuses the host
  // instead of letting it pass as a name.
  if (!last.empty() && last.find_first_not_of("0123456789") == std::string_view::npos) return true;
  return ipv4_number(last).has_value();
}

std::optional<std::string> read_ipv4(std::string_view domain) {
  std::vector<std::string_view> parts = split_dots(domain);
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return std::nullopt;
  std::vector<std::uint64_t> numbers;
  for (std::string_view part : parts) {
    auto number = ipv4_number(part);
    if (!number) return std::nullopt;
    numbers.push_back(*number);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
    if (numbers[i] > 255) return std::nullopt;
  // The last number fills the bytes the others leave: with n numbers it must stay below 256^(5-n),
  // which is 2^24 for "0x7f.1". A value capped at 2^32 fails even when it stands alone.
  if (numbers.back() >= (std::uint64_t(1) << (8 * (5 - numbers.size())))) return std::nullopt;
  std::uint64_t address = numbers.back();
  // For "0x7f.1" this is 1 + (127 << 24) = 2130706433, written as 127.0.0.1.
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    if (!out.empty()) out += '.';
    out += std::to_string((address >> shift) & 0xff);
  }
  return out;
}

using Pieces = std::array<std::uint16_t, 8>;

// The dotted-quad tail of an IPv6 address ("::ffff:1.2.3.4") into two pieces.
bool read_ipv6_tail(std::string_view text, std::size_t& at, Pieces& pieces, int& index) {
  // The tail fills two pieces, so piece 6 is the last it can start at.
  if (index > 6) return false;
  for (int seen = 0; seen < 4; ++seen) {
    if (seen > 0) {
      if (at >= text.size() || text[at] != '.') return false;
      ++at;
    }
    if (at >= text.size() || !is_ascii_digit(text[at])) return false;
    // -1 means no digit yet, which sets a first "0" apart from a leading one: "0" passes, "01"
    // fails on its second digit.
    int value = -1;
    for (; at < text.size() && is_ascii_digit(text[at]); ++at) {
      if (value == 0) return false;  // no leading zeros
      value = (value < 0 ? 0 : value * 10) + (text[at] - '0');
      if (value > 255) return false;
    }
    // Two numbers share a piece: "1.2" gives 1, then 1 * 0x100 + 2 = 0x0102. This relies on the
    // piece being zero beforehand.
    pieces[index] = static_cast<std::uint16_t>(pieces[index] * 0x100 + value);
    if (seen == 1 || seen == 3) ++index;
  }
  return at == text.size();
}

std::optional<Pieces> read_ipv6_pieces(std::string_view text) {
  Pieces pieces{};
  int index = 0;
  std::optional<int> compress;
  std::size_t at = 0;
  if (!text.empty() && text[0] == ':') {
    if (text.size() < 2 || text[1] != ':') return std::nullopt;
    at = 2;
    // The "::" takes up one zero piece at once, so it stands for at least one; compress marks the
    // piece after it.
    compress = ++index;
  }
  while (at < text.size()) {
    // Tested before anything is stored, so a ninth piece cannot be written past the array.
    if (index == 8) return std::nullopt;
    if (text[at] == ':') {
      if (compress) return std::nullopt;
      ++at;
      compress = ++index;
      continue;
    }
    int value = 0, length = 0;
    for (; length < 4 && at < text.size() && hex_value(text[at]) >= 0; ++length, ++at) value = value * 16 + hex_value(text[at]);
    if (at < text.size() && text[at] == '.') {
      if (length == 0) return std::nullopt;
      // These digits were read as hex; go back and let the tail read them as decimal.
      at -= static_cast<std::size_t>(length);
      if (!read_ipv6_tail(text, at, pieces, index)) return std::nullopt;
      break;
    }
    if (at < text.size() && text[at] == ':') {
      // A single colon at the end, as in "1:", has no piece after it. "1::" gets past this, and
      // its second colon is taken as the compression on the next round.
      if (++at == text.size()) return std::nullopt;
    } else if (at < text.size()) {
      return std::nullopt;
    }
    pieces[index++] = static_cast<std::uint16_t>(value);
  }
  if (compress) {
    // Moves the pieces after "::" to the end, last one first, leaving zeros behind. For "1::2"
    // compress is 2 and index 3, so one swap exchanges pieces 2 and 7.
    for (int swaps = index - *compress, last = 7; last != 0 && swaps > 0; --last, --swaps)
      std::swap(pieces[last], pieces[*compress + swaps - 1]);
  } else if (index != 8) {
    // Without "::" eight pieces must be written out; an empty "[]" ends here too.
    return std::nullopt;
  }
  return pieces;
}

std::string write_ipv6(const Pieces& pieces) {
  // The first longest run of two or more zero pieces is written "::".
  int best = -1, best_length = 1;
  for (int i = 0; i < 8;) {
    int j = i;
    while (j < 8 && pieces[j] == 0) ++j;
    // Strictly longer, so a lone zero stays "0" and the first of two equal runs wins.
    if (j - i > best_length) best = i, best_length = j - i;
    i = j == i ? i + 1 : j;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "[";
  for (int i = 0; i < 8; ++i) {
    if (i == best) {
      // The piece before has already written one colon, so a run further on adds just the second:
      // 1,0,0,2,0,0,0,3 gives "1:0:0:2::3".
      out += i == 0 ? "::" : ":";
      i += best_length - 1;
      continue;
    }
    std::string digits;
    // Runs at least once, so a zero piece is written "0"; leading zeros are left out.
    for (unsigned v = pieces[i]; digits.empty() || v != 0; v >>= 4) digits.insert(digits.begin(), kHex[v & 0xf]);
    out += digits;
    if (i != 7) out += ':';
  }
  return out + "]";
}

bool has_ace_label(std::string_view domain) {
  for (std::string_view label : split_dots(domain))
    if (label.size() >= 4 && ascii_lower(label[0]) == 'x' && ascii_lower(label[1]) == 'n' && label[2] == '-' && label[3] == '-')
      return true;
  return false;
}

bool is_ascii(std::string_view text) {
  for (unsigned char c : text)
    if (c >= 0x80) return false;
  return true;
}

// libidn2 allocates the text it returns, so it must go back through the library's own free
// function.
struct IdnFree {
  void operator()(char* text) const { idn2_free(text); }
};
using IdnText = std::unique_ptr<char, IdnFree>;

// Right-to-left letters and Arabic digits make a domain one that the bidi rule covers whole.
bool has_rtl(std::string_view utf8) {
  // Looking at single bytes is enough: continuation bytes lie in 0x80..0xBF, below the lead bytes
  // tested here.
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (c >= 0xd6 && c <= 0xdf) return true;  // U+0590..U+07FF: Hebrew, Arabic, Syriac, Thaana, NKo
    if (c == 0xe0 && i + 1 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) <= 0xa3) return true;  // ..U+08FF
    if (c == 0xef && i + 1 < utf8.size()) {
      const auto next = static_cast<unsigned char>(utf8[i + 1]);
      if ((next >= 0xac && next <= 0xb7) || next >= 0xb9) return true;  // presentation forms
    }
    if (c == 0xf0 && i + 1 < utf8.size()) {
      const auto next = static_cast<unsigned char>(utf8[i + 1]);
      if (next == 0x90 || next == 0x9e) return true;  // U+10800.., U+1E800..
    }
  }
  return false;
}

// libidn2 tests the bidi rule label by label; in a domain with right-to-left text the engine also
// holds the plain ASCII labels to it: a letter first, a letter or digit last.
bool ascii_labels_pass_bidi(std::string_view ascii) {
  for (std::string_view label : split_dots(ascii)) {
    // libidn2 has tested the encoded labels already, and an empty one, as after a closing dot, has
    // no characters to test.
    if (label.empty() || has_ace_label(label)) continue;
    if (!is_ascii_alpha(label.front())) return false;
    if (!is_ascii_alpha(label.back()) && !is_ascii_digit(label.back())) return false;
  }
  return true;
}

// UTS #46 ToASCII as the URL rules ask it: non-transitional, no STD3 rules, no DNS lengths.
// libidn2 is stricter than that in places (IDNA2008 code points, hyphen rules, label lengths):
// those domains are refused, never read differently.
std::optional<std::string> domain_to_ascii(const std::string& domain) {
  std::string ascii;
  // Plain ASCII needs just lower case and skips libidn2 with its stricter limits. An "xn--" label
  // does go through it, because its encoded part has to be valid.
  if (is_ascii(domain) && !has_ace_label(domain)) {
    ascii = domain;
    for (char& c : ascii) c = ascii_lower(c);
  } else {
    // ASCII passes UTS #46 mapping unchanged (but for case), so these would stay and fail below;
    // refusing them first also keeps a NUL away from libidn2's C strings.
    for (unsigned char c : domain)
      if (c < 0x80 && is_forbidden_domain_char(c)) return std::nullopt;
    char* raw = nullptr;
    if (idn2_lookup_u8(reinterpret_cast<const std::uint8_t*>(domain.c_str()), reinterpret_cast<std::uint8_t**>(&raw),
                       IDN2_NONTRANSITIONAL) != IDN2_OK)
      return std::nullopt;
    IdnText out(raw);
    ascii = out.get();
    char* unicode_raw = nullptr;
    // Back to Unicode, because right-to-left letters cannot be seen in the "xn--" form.
    if (idn2_to_unicode_8z8z(ascii.c_str(), &unicode_raw, 0) != IDN2_OK) return std::nullopt;
    IdnText unicode(unicode_raw);
    if (has_rtl(unicode.get()) && !ascii_labels_pass_bidi(ascii)) return std::nullopt;
  }
  if (ascii.empty()) return std::nullopt;
  // Mapping can turn a non-ASCII character into an ASCII one, such as a full-width slash into "/",
  // so the result is tested as well. For plain ASCII domains this is the one test.
  for (unsigned char c : ascii)
    if (c >= 0x80 || is_forbidden_domain_char(c)) return std::nullopt;
  return ascii;
}

// No lower-casing or decoding: "Ab%41" stays as written. Empty text is accepted.
std::optional<std::string> read_opaque_host(std::string_view text) {
  for (unsigned char c : text)
    if (is_forbidden_host_char(c)) return std::nullopt;
  std::string out;
  append_encoded(out, text, EncodeSet::Control);
  return out;
}

}  // namespace

// bytes must not point into out, whose storage may move as it grows.
void append_encoded(std::string& out, std::string_view bytes, EncodeSet set) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (unsigned char c : bytes) {
    if (!in_set(c, set)) {
      out.push_back(static_cast<char>(c));
      continue;
    }
    out.push_back('%');
    out.push_back(kHex[c >> 4]);
    out.push_back(kHex[c & 0xf]);
  }
}

bool is_utf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    // The top bits of the lead byte give the length; 0 marks a byte that cannot start a character,
    // such as a stray 0x80.
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > text.size()) return false;
    // Keeps the lead byte's payload: for 0xC3 0xA9 the length is 2, 0xC3 & 0x1F = 3, and (3 << 6)
    // | 0x29 = 0xE9.
    std::uint32_t cp = len == 1 ? c : c & (0x7f >> len);
    for (std::size_t k = 1; k < len; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xc0) != 0x80) return false;
      cp = (cp << 6) | (next & 0x3f);
    }
    // The smallest code point for each length: 0xC0 0x80 decodes to 0, below 0x80, and is refused
    // as overlong.
    constexpr std::array<std::uint32_t, 5> kMin = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[len] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return false;
    i += len;
  }
  return true;
}

std::optional<std::string> read_host(std::string_view text, bool special) {
  if (!text.empty() && text.front() == '[') {
    if (text.size() < 2 || text.back() != ']') return std::nullopt;
    auto pieces = read_ipv6_pieces(text.substr(1, text.size() - 2));
    if (!pieces) return std::nullopt;
    return write_ipv6(*pieces);
  }
  if (!special) return read_opaque_host(text);
  const std::string domain = percent_decode(text);
  if (!is_utf8(domain)) return std::nullopt;  // the engine reads it as U+FFFD, which no host holds
  std::optional<std::string> ascii = domain_to_ascii(domain);
  if (!ascii) return std::nullopt;
  if (ends_in_number(*ascii)) return read_ipv4(*ascii);
  return ascii;
}

}  // namespace ws::url_parts
