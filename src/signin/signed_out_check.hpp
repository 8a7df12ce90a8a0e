// The signed-out check: acts once on each new sign-out marker, clearing the window's browsing
// data and reloading the start address so that the page shows its sign-in wall.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "signin/signin.hpp"
#include "signin/wall.hpp"

namespace quillnest::signin {

inline constexpr std::chrono::milliseconds SIGNOUT_POLL_INTERVAL{1500};
inline constexpr std::string_view SIGNED_OUT_ELSEWHERE =
    "signed out elsewhere: clearing this app's cookies and showing the sign-in wall";

// Window as for clear_then_load, with url() too. reload_address is the parsed start address, absent
// when it does not parse. False when the window can no longer be reached; on the main thread the
// reload follows the clearing, so there a started clearing counts as reached.
template <class Window>
bool check_signed_out(const Window& window, std::int64_t marker, std::atomic<std::int64_t>& last_seen,
                      const std::optional<std::string>& reload_address, Caller caller) {
  if (marker > last_seen.load()) {
    last_seen.exchange(marker);
    signin_log(SIGNED_OUT_ELSEWHERE);
    const bool reached = clear_then_load(window, reload_address, caller);
    if (reload_address) return reached;
  }
  return window.url().has_value();
}

}  // namespace quillnest::signin
