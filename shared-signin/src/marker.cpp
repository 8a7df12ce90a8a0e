/*
 * Turns marker text into a sign-out stamp and reads the wall clock in milliseconds, both answering
 * 0 instead of an error.
 */
#include "shared_signin/marker.hpp"

#include <ctime>

#include "text.hpp"

namespace shared_signin {

std::int64_t parse_signed_out_at(std::string_view content) {
  if (!text::is_utf8(content)) return 0;
  return text::parse_i64(text::trim_whitespace(content)).value_or(0);
}

std::int64_t now_millis() {
  timespec now{};
  if (::clock_gettime(CLOCK_REALTIME, &now) != 0 || now.tv_sec < 0) return 0;
  // 2 s and 345'678'901 ns give 2345.
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

}  // namespace shared_signin
