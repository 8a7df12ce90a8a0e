// ws::Url::parse on any bytes: no crash, and what it accepts reads back unchanged from its own
// serialisation (the callers hand serialised URLs to the web view and read them back).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "window_shell/url.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto url = ws::Url::parse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!url) return 0;
  const std::string text = url->serialize();
  const auto again = ws::Url::parse(text);
  if (!again || !(*again == *url) || again->serialize() != text) std::abort();
  if (url->origin().empty()) std::abort();
  return 0;
}
