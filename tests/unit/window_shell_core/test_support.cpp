/*
 * Gives the window tests a throwaway home folder, one app per process and a hand-driven main loop.
 * shared_app() sets up the sandbox before it builds the app from test_context(), so that the app
 * starts with the redirected folders. It does not run the app's loop; window events are handled
 * while a test calls pump_until() or pump_for(). WindowFixture takes its handle from shared_app(),
 * remembers the windows built through it and closes them after each test.
 */
#include "test_support.hpp"

#include <brotli/encode.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <thread>

namespace wstest {

bool have_display() {
  const char* display = std::getenv("DISPLAY");
  // An empty DISPLAY counts as unset.
  return display && *display;
}

// Child processes of death tests inherit the folder through the environment and leave it to
// the parent, which removes it when it exits.
const std::string& sandbox_home() {
  static const std::string home = [] {
    // Returning here skips the atexit registration below, so only the process that made the folder
    // removes it.
    if (const char* inherited = std::getenv("WSCORE_TEST_HOME"); inherited && *inherited) return std::string(inherited);
    const char* base = std::getenv("WSCORE_TEST_TMP");
    if (!base || !*base) base = g_get_tmp_dir();
    std::string dir = base + std::string("/wscore-XXXXXX");
    // Replaces the XXXXXX in place, which is why it gets the string's own writable buffer.
    if (!g_mkdtemp(dir.data())) std::abort();
    for (const char* sub : {"data", "cache", "config"}) g_mkdir_with_parents((dir + "/" + sub).c_str(), 0700);
    g_setenv("WSCORE_TEST_HOME", dir.c_str(), TRUE);
    g_setenv("HOME", dir.c_str(), TRUE);
    g_setenv("XDG_DATA_HOME", (dir + "/data").c_str(), TRUE);
    g_setenv("XDG_CACHE_HOME", (dir + "/cache").c_str(), TRUE);
    g_setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), TRUE);
    g_setenv("NO_AT_BRIDGE", "1", TRUE);
    // An atexit handler cannot capture anything, so the path is read back from the environment.
    // The error code overload keeps a failed removal from throwing during exit.
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(std::getenv("WSCORE_TEST_HOME"), ignored);
    });
    return dir;
  }();
  return home;
}

std::vector<std::uint8_t> brotli(std::string_view text) {
  // Sized for the worst case, because the one-shot encoder does not grow its output. size goes in
  // as the capacity and comes back as the length used.
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
  size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                             reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data()))
    std::abort();
  out.resize(size);
  return out;
}

ws::AppContext test_context() {
  ws::AppContext context;
  context.config.product_name = "wscore-test";
  context.config.version = "1.0.0";
  context.config.identifier = kIdentifier;
  context.product.name = "wscore-test";
  context.page_api_scripts = {ws::page_api_bundle()};
  // 2 * 2 pixels of four bytes each, matching the 16 values given.
  context.default_icon = ws::Icon{2, 2, {200, 10, 10, 255, 10, 200, 10, 255, 10, 10, 200, 255, 0, 0, 0, 0}};
  // The two escaped bytes are a u with umlaut in UTF-8, so a title read with the wrong encoding
  // would show.
  context.assets["/index.html"] = brotli(
      "<!doctype html>\n<html><head><title>asset \xc3\xbc page</title></head><body>local</body></html>\n");
  context.assets["/data.json"] = brotli("{\"ok\":true}");
  // Stored as raw bytes, without going through brotli() like the two assets above.
  context.assets["/broken.txt"] = {1, 2, 3, 4};
  return context;
}

ws::AppHandle shared_app() {
  // The build is tried once per process. If it fails, the empty optional is kept: the failure is
  // reported in the first test that asks, and later callers get a default handle, which
  // WindowFixture::SetUp refuses.
  static std::optional<ws::App> app = [] {
    sandbox_home();
    auto built = ws::AppBuilder().build(test_context());
    if (!built) {
      ADD_FAILURE() << "app build failed: " << built.error();
      return std::optional<ws::App>();
    }
    return std::optional<ws::App>(std::move(*built));
  }();
  return app ? app->handle() : ws::AppHandle();
}

bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    // The iteration does not block, so the deadline is checked even when no event arrives. The
    // short sleep keeps an idle wait from using a full core.
    if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

void pump_for(std::chrono::milliseconds time) {
  const auto end = std::chrono::steady_clock::now() + time;
  // The time limit is one second beyond the wanted span, so the condition normally ends the wait
  // and the limit is only a backstop.
  pump_until([&] { return std::chrono::steady_clock::now() > end; }, time + std::chrono::seconds(1));
}

std::string page_title(const ws::Window& window) {
  std::string title;
  (void)window.with_webview([&title](WebKitWebView* view) {
    const char* text = webkit_web_view_get_title(view);
    // A page without a title gives a null pointer, which becomes an empty string. The title also
    // stays empty when the view cannot be reached.
    title = text ? text : "";
  });
  return title;
}

void WindowFixture::SetUp() {
  WSTEST_REQUIRE_DISPLAY();
  m_app = shared_app();
  // A failed assertion or a skip only leaves this function. A derived SetUp has to check for both
  // before it goes on.
  ASSERT_TRUE(m_app.valid());
}

void WindowFixture::TearDown() {
  // The result is ignored because a test may have closed the window itself.
  for (auto& window : m_windows) (void)window.close();
}

ws::Window WindowFixture::build(ws::WindowBuilder builder) {
  auto window = builder.build();
  // error() may only be asked for when there is no value, hence the condition inside the message.
  EXPECT_TRUE(window.has_value()) << (window ? "" : window.error());
  if (!window) return ws::Window();
  m_windows.push_back(*window);
  return *window;
}

}  // namespace wstest
