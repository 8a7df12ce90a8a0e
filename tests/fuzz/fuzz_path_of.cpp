// path_of on any bytes: the result always begins with exactly one "/".
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "shared_signin/url.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = shared_signin::path_of(std::string_view(reinterpret_cast<const char*>(data), size));
  if (path.empty() || path[0] != '/') std::abort();
  if (path.size() > 1 && path[1] == '/') std::abort();
  if (path.size() > size + 1) std::abort();
  return 0;
}
