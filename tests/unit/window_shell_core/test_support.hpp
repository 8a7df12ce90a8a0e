// Helpers for the window-shell core tests: one real app per process, a main-loop pump with a
// deadline, brotli packing of test assets.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "window_shell/app.hpp"

namespace wstest {

inline constexpr const char* kIdentifier = "io.example.wscore-test";

bool have_display();
// Fresh HOME and XDG folders for this process, made once.
const std::string& sandbox_home();
// Built on first use, on the calling (main) thread, with the assets of test pages.
ws::AppHandle shared_app();
ws::AppContext test_context();
// Runs the main loop until done() holds; false when the deadline passed first.
bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(15));
void pump_for(std::chrono::milliseconds time);
std::vector<std::uint8_t> brotli(std::string_view text);
// The web view's title, read on the main thread.
std::string page_title(const ws::Window& window);

// The shared app and the windows a test built, closed again after the test.
class WindowFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Builds the window and keeps it for TearDown; an empty handle (and a failure) when it fails.
  ws::Window build(ws::WindowBuilder builder);

  ws::AppHandle m_app;
  std::vector<ws::Window> m_windows;
};

}  // namespace wstest

#define WSTEST_REQUIRE_DISPLAY() \
  if (!wstest::have_display()) GTEST_SKIP() << "no DISPLAY: real windows need an X server (run under xvfb-run -a)"
