// The event loop end to end, each in a child process: the setup routine, exit codes, a failing
// setup, the last window closing, and a toolkit that cannot start.
#include <glib.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include "internal.hpp"
#include "test_support.hpp"

namespace {

// Children that hang would only be caught by the CTest time-out; this ends them sooner.
void exit_after(guint ms, int code) {
  // The exit code travels inside the pointer value itself, so nothing is allocated or freed for
  // it. The timer fires only while the main loop is iterated, and std::_Exit then ends the process
  // at once, without destructors or atexit handlers.
  g_timeout_add(ms, [](gpointer data) -> gboolean { std::_Exit(GPOINTER_TO_INT(data)); }, GINT_TO_POINTER(code));
}

// Body of each child that starts the loop. The codes from 90 up are reserved for failures, so an
// unexpected code names the step that went wrong: 90 here means that the build failed, 91 that the
// loop was still running after 20 seconds. Being [[noreturn]], it relies on app->run() ending the
// process instead of coming back.
[[noreturn]] void run_app(ws::SetupRoutine setup) {
  wstest::sandbox_home();
  auto app = ws::AppBuilder().setup(std::move(setup)).build(wstest::test_context());
  if (!app) {
    std::fprintf(stderr, "build failed: %s\n", app.error().c_str());
    std::_Exit(90);
  }
  // Armed before run(), because run() holds this thread from then on.
  exit_after(20000, 91);
  app->run();
}

class AppRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // In this style the child starts the test program afresh and runs only the current test,
    // instead of going on from a fork of a process that may already have threads. SetUp therefore
    // runs in the child as well.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // GTEST_SKIP returns from the function it stands in, so without a display no sandbox folder is
    // made.
    WSTEST_REQUIRE_DISPLAY();
    wstest::sandbox_home();  // shared with the children, so that one start can see another's data
  }
};

TEST_F(AppRunTest, SetupRunsOnceOnTheMainThreadAndTheExitCodeIsKept) {
  EXPECT_EXIT(run_app([](ws::AppHandle app) -> std::expected<void, std::string> {
                // The counter lives in the child process, so it starts at 0 there. A second run of
                // the setup, or one off the main thread, ends with 92 instead of 7.
                static int runs = 0;
                if (++runs != 1 || !ws::AppHandle::on_main_thread()) std::_Exit(92);
                // Posted work still runs before the requested exit takes effect.
                app.post([app] { app.request_exit(7); });
                return {};
              }),
              ::testing::ExitedWithCode(7), "");
}

// The last argument is a pattern searched for in the child's stderr, so the test needs both the
// code 101 and the text of the setup error to come out.
TEST_F(AppRunTest, FailingSetupEndsWith101AndItsText) {
  EXPECT_EXIT(run_app([](ws::AppHandle) -> std::expected<void, std::string> {
                return std::unexpected(std::string("setup could not open the main window"));
              }),
              ::testing::ExitedWithCode(101), "setup could not open the main window");
}

TEST_F(AppRunTest, ClosingTheLastWindowEndsWith0) {
  EXPECT_EXIT(run_app([](ws::AppHandle app) -> std::expected<void, std::string> {
                auto first = ws::WindowBuilder(app, "a", ws::ExternalUrl{"data:text/html,a"}).build();
                auto second = ws::WindowBuilder(app, "b", ws::ExternalUrl{"data:text/html,b"}).build();
                // An error returned here goes the way of a failing setup and ends with 101, so a
                // window that could not be built is not mistaken for the expected 0.
                if (!first || !second) return std::unexpected(std::string("no windows"));
                // One window left must keep the loop going; the last one ends it.
                app.post([first = *first, second = *second] {
                  (void)first.close();
                  // The second close waits 300 ms so that the loop can handle the first one. If
                  // the second window is no longer open by then, the child ends with 93.
                  g_timeout_add(300, [](gpointer data) -> gboolean {
                    auto* last = static_cast<ws::Window*>(data);
                    if (!last->is_open()) std::_Exit(93);
                    (void)last->close();
                    // The callback owns this heap copy of the handle, which only exists to pass
                    // through the gpointer. Deleting it is right because the source removes itself
                    // and runs once.
                    delete last;
                    return G_SOURCE_REMOVE;
                  }, new ws::Window(second));
                });
                return {};
              }),
              ::testing::ExitedWithCode(0), "");
}

TEST_F(AppRunTest, RequestExitFromAnotherThread) {
  EXPECT_EXIT(run_app([](ws::AppHandle app) -> std::expected<void, std::string> {
                // The thread holds its own copy of the handle, so it may outlive the setup
                // routine. The request can arrive before or after the setup returns, and the code
                // 3 must be kept in both orders.
                std::thread([app] { app.request_exit(3); }).detach();
                return {};
              }),
              ::testing::ExitedWithCode(3), "");
}

// Goes through the app's own web context, so that the test reads and writes the cookie store that
// its windows would use.
WebKitCookieManager* cookie_manager(ws::AppHandle app) {
  return webkit_website_data_manager_get_cookie_manager(
      webkit_web_context_get_website_data_manager(app.state_ptr()->web_context.get()));
}

// The process ends right after the cookie store took the cookie; the next start still has it.
TEST_F(AppRunTest, CookiesSurviveARestart) {
  EXPECT_EXIT(run_app([](ws::AppHandle app) -> std::expected<void, std::string> {
                // The lifetime of 3600 seconds makes this a persistent cookie. One without an
                // expiry would belong to the session and would not be expected after a restart.
                SoupCookie* cookie = soup_cookie_new("kept", "1", "example.test", "/", 3600);
                webkit_cookie_manager_add_cookie(
                    cookie_manager(app), cookie, nullptr,
                    [](GObject* source, GAsyncResult* result, gpointer data) {
                      auto* app = static_cast<ws::AppHandle*>(data);
                      const bool added =
                          webkit_cookie_manager_add_cookie_finish(WEBKIT_COOKIE_MANAGER(source), result, nullptr);
                      // The exit is requested only from the completion callback, once the store
                      // has answered; 95 means that it refused the cookie.
                      app->request_exit(added ? 0 : 95);
                    },
                    new ws::AppHandle(app));
                // The add call does not take ownership, so the cookie is released here although
                // the operation is still under way.
                soup_cookie_free(cookie);
                return {};
              }),
              ::testing::ExitedWithCode(0), "");
  // The second start depends on the first one having stored the cookie, so the order of these two
  // checks matters.
  EXPECT_EXIT(run_app([](ws::AppHandle app) -> std::expected<void, std::string> {
                webkit_cookie_manager_get_all_cookies(
                    cookie_manager(app), nullptr,
                    [](GObject* source, GAsyncResult* result, gpointer data) {
                      auto* app = static_cast<ws::AppHandle*>(data);
                      GList* cookies =
                          webkit_cookie_manager_get_all_cookies_finish(WEBKIT_COOKIE_MANAGER(source), result, nullptr);
                      int found = 0;
                      for (GList* item = cookies; item; item = item->next)
                        found += std::string(soup_cookie_get_name(static_cast<SoupCookie*>(item->data))) == "kept";
                      // Both the list and the cookies in it belong to the caller, so both are
                      // freed.
                      g_list_free_full(cookies, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
                      // Exactly one match is wanted: 0 means that the cookie was lost, 2 that it
                      // was stored twice, and either ends with 96.
                      app->request_exit(found == 1 ? 0 : 96);
                    },
                    new ws::AppHandle(app));
                return {};
              }),
              ::testing::ExitedWithCode(0), "");
}

TEST(AppBuild, NoDisplayIsAnErrorWithTheReason) {
  // A plain test and not an AppRunTest, whose SetUp would skip it on a machine without a display.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The environment is changed only inside the child. WAYLAND_DISPLAY is cleared so that GTK
  // cannot turn to Wayland when the X display fails to open. A build that succeeds ends with 94;
  // otherwise the error goes to stderr, where the pattern looks for the display name.
  EXPECT_EXIT(
      {
        g_unsetenv("WAYLAND_DISPLAY");
        g_setenv("DISPLAY", ":4711", TRUE);
        auto app = ws::AppBuilder().build(wstest::test_context());
        if (app) std::_Exit(94);
        std::fprintf(stderr, "%s\n", app.error().c_str());
        std::_Exit(5);
      },
      ::testing::ExitedWithCode(5), "cannot open display: :4711");
}

}  // namespace
