// The marker reader on any bytes: never crashes, and a non-zero value is one that its own decimal
// text (the form the writer uses) reads back as.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "shared_signin/marker.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::int64_t value = shared_signin::parse_signed_out_at(text);
  if (value != 0 && shared_signin::parse_signed_out_at(std::to_string(value) + "\n") != value) std::abort();
  return 0;
}
