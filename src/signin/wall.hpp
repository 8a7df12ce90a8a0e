// Putting a window back in front of the sign-in wall: its browsing data cleared, then a page load.
#pragma once

#include <expected>
#include <optional>
#include <string>

namespace quillnest::signin {

// Where the caller runs decides how it learns that the clearing has finished: another thread waits
// for it; the main thread cannot wait on its own loop, so there the clearing's completion asks for the load.
enum class Caller { MainThread, OtherThread };

// Window is anything with navigate(), clear_browsing_data(on_finished) and
// clear_browsing_data_and_wait() answering expected-likes (ws::Window in the program).
// The load is asked for only once the clearing has finished: one asked for earlier can still carry
// the old cookies, and the page would come back signed in. A failed clearing does not stop it.
// Without an address only the clearing runs. OtherThread: true when the load was asked for (or,
// without an address, always); MainThread: true when the clearing was started (the load follows).
template <class Window>
bool clear_then_load(const Window& window, const std::optional<std::string>& address, Caller caller) {
  if (caller == Caller::OtherThread) {
    (void)window.clear_browsing_data_and_wait();
    return !address || window.navigate(*address).has_value();
  }
  const auto started = window.clear_browsing_data([window, address](const auto&) {
    if (address) (void)window.navigate(*address);
  });
  if (started) return true;
  return !address || window.navigate(*address).has_value();
}

}  // namespace quillnest::signin
