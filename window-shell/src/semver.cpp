// Semantic versions: "MAJOR.MINOR.PATCH", an optional "-" pre-release and "+" build part.
#include <charconv>

#include "window_shell/context.hpp"

namespace ws {
namespace {

// Parses a version by cutting optional parts off the end and then splitting the remaining core at
// its dots, and writes it back in the same form. The helpers check characters, digits and
// identifiers, and any failure makes the whole parse return nothing, not a partial version.
bool is_identifier_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

bool is_digits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// A plain number without a leading zero ("0" itself is fine), within 64 bits.
std::optional<std::uint64_t> number(std::string_view text) {
  // "01" is refused here, as are signs, blanks and an empty part.
  if (!is_digits(text) || (text.size() > 1 && text.front() == '0')) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Digits alone do not ensure a fit: 18446744073709551616 is one past the 64-bit maximum and
  // fails here.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Dot-separated, non-empty identifiers; numeric ones of a pre-release carry no leading zero.
bool valid_identifiers(std::string_view text, bool numeric_rule) {
  if (text.empty()) return false;
  size_t start = 0;
  while (true) {
    const size_t dot = text.find('.', start);
    std::string_view piece = text.substr(start, dot == std::string_view::npos ? text.npos : dot - start);
    // Catches "a..b" as well as a trailing dot: for "a." the next start equals the length, and
    // substr gives an empty piece.
    if (piece.empty()) return false;
    for (char c : piece)
      if (!is_identifier_char(c)) return false;
    // "rc.01" is refused for a pre-release, while "rc.0" and "rc.01a" pass.
    if (numeric_rule && is_digits(piece) && piece.size() > 1 && piece.front() == '0') return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

}  // namespace

std::optional<SemVer> SemVer::parse(std::string_view text) {
  SemVer version;
  // The build part must go first, since it may contain "-": in "1.0.0+a-b" the dash would
  // otherwise be taken for the start of a pre-release.
  if (const size_t plus = text.find('+'); plus != std::string_view::npos) {
    version.build = std::string(text.substr(plus + 1));
    if (!valid_identifiers(version.build, false)) return std::nullopt;
    text = text.substr(0, plus);
  }
  // Cuts at the first dash, so later ones stay in the pre-release: "1.0.0-a-b" has "a-b".
  if (const size_t dash = text.find('-'); dash != std::string_view::npos) {
    version.pre = std::string(text.substr(dash + 1));
    if (!valid_identifiers(version.pre, true)) return std::nullopt;
    text = text.substr(0, dash);
  }
  const size_t dot1 = text.find('.');
  // The guard keeps dot1 + 1 from wrapping to 0 when there is no dot.
  const size_t dot2 = dot1 == std::string_view::npos ? dot1 : text.find('.', dot1 + 1);
  if (dot2 == std::string_view::npos) return std::nullopt;
  auto major = number(text.substr(0, dot1));
  // In "1.20.3" the dots are at 1 and 4, so this takes two characters from index 2: "20". A fourth
  // number stays in the patch text, "3.4", and fails there.
  auto minor = number(text.substr(dot1 + 1, dot2 - dot1 - 1));
  auto patch = number(text.substr(dot2 + 1));
  if (!major || !minor || !patch) return std::nullopt;
  version.major = *major;
  version.minor = *minor;
  version.patch = *patch;
  return version;
}

std::string SemVer::to_string() const {
  std::string text = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  if (!pre.empty()) text += "-" + pre;
  if (!build.empty()) text += "+" + build;
  return text;
}

}  // namespace ws
