// The two triggers of the signed-out check: a watcher thread and the main window's focus gain.
#include <system_error>
#include <thread>

#include "shared_signin/dir.hpp"
#include "signin/signed_out_check.hpp"
#include "signin/signin.hpp"
#include "window_shell/app.hpp"
#include "window_shell/url.hpp"

namespace quillnest::signin {

namespace {

// Takes window and address by value because the detached thread outlives the call that starts it.
// It sleeps before the first check and ends once a check returns false.
void signed_out_watcher(ws::Window window, std::string start_url) {
  do {
    std::this_thread::sleep_for(SIGNOUT_POLL_INTERVAL);
  } while (check_signed_out_elsewhere(window, start_url));
}

void signin_focus_hook(const ws::Window& window, const std::string& start_url, const ws::WindowEvent& event) {
  // Gaining focus checks at once instead of waiting out the rest of the 1500 ms poll. The result
  // is dropped because only the watcher loop needs it to know when to stop.
  if (event.kind == ws::WindowEventKind::Focused && event.focused) (void)check_signed_out_elsewhere(window, start_url);
}

}  // namespace

bool check_signed_out_elsewhere(const ws::Window& window, const std::string& start_url) {
  const std::int64_t marker = shared_signin::read_signed_out_at(shared_signin::signin_dir());
  std::optional<std::string> reload_address;
  // A start address that does not parse leaves this empty; a new marker is still acted on, and the
  // check then reports whether the window still gives its url.
  if (const auto parsed = ws::Url::parse(start_url)) reload_address = parsed->serialize();
  // The focus hook and the watcher share this function, so the thread is determined per call: on
  // the main thread the reload follows the clearing instead of waiting for it.
  const Caller caller = ws::AppHandle::on_main_thread() ? Caller::MainThread : Caller::OtherThread;
  return check_signed_out(window, marker, LAST_SEEN, reload_address, caller);
}

std::expected<void, std::string> start_signed_out_triggers(const ws::Window& main_window,
                                                           const std::string& start_url) {
  // A focus hook that cannot be registered leaves the watcher to notice the sign-out.
  (void)main_window.add_event_listener(
      [window = main_window, start_url](const ws::WindowEvent& event) { signin_focus_hook(window, start_url, event); });
  // std::thread reports a failed start by throwing, which is turned into the returned error here.
  try {
    std::thread(signed_out_watcher, main_window, start_url).detach();
  } catch (const std::system_error& error) {
    return std::unexpected(std::string("unable to start the signed-out watcher: ") + error.what());
  }
  return {};
}

}  // namespace quillnest::signin
