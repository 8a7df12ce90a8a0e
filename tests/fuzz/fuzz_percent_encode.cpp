// percent_encode on any bytes: only unreserved bytes and upper-case escapes come out, and decoding
// them gives the input back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "shared_signin/url.hpp"

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;  // lower case is not allowed
}

bool is_unreserved(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string encoded = shared_signin::percent_encode(input);
  std::string decoded;
  for (std::size_t i = 0; i < encoded.size(); ++i) {
    if (encoded[i] != '%') {
      if (!is_unreserved(encoded[i])) std::abort();
      decoded += encoded[i];
      continue;
    }
    if (i + 2 >= encoded.size()) std::abort();  // an escape always has two digits
    const int high = hex_value(encoded[i + 1]);
    const int low = hex_value(encoded[i + 2]);
    if (high < 0 || low < 0) std::abort();
    const char byte = static_cast<char>(high * 16 + low);
    if (is_unreserved(byte)) std::abort();  // unreserved bytes are never escaped
    decoded += byte;
    i += 2;
  }
  if (decoded != input) std::abort();
  return 0;
}
