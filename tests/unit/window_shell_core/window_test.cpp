// Real WebKitGTK windows (needs an X server): init scripts, the local scheme, labels, calls from
// other threads, window state and browsing data.
#include <gtest/gtest.h>

#include <libsoup/soup.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "internal.hpp"
#include "test_support.hpp"

namespace {

using namespace std::chrono_literals;

// Adds one helper to the shared fixture. Page scripts report by writing document.title, so a
// single string carries results out of the web process and the tests poll it from the main loop.
class WindowTest : public wstest::WindowFixture {
 protected:
  // The whole title has to match, not a prefix. The result is whatever pump_until reports, which
  // is why callers stream page_title after a failure: it shows how far the page got.
  bool wait_title(const ws::Window& window, const std::string& title) {
    return wstest::pump_until([&] { return wstest::page_title(window) == title; });
  }
};

TEST_F(WindowTest, InitScriptRunsAfterThePageApiAndBeforeThePageScripts) {
  // Each wrong order leaves its own title. Without the page API the first script would write
  // "first:undefined"; if the two init scripts swapped, the assignment would wipe ",second"; if
  // the page's script ran first, it would copy an undefined value.
  auto window = build(ws::WindowBuilder(m_app, "init-order",
                                        ws::ExternalUrl{"data:text/html,<script>document.title = window.seen;</script>"})
                          .init_script("window.seen = 'first:' + typeof window.__WINDOW_SHELL__;")
                          .init_script("window.seen += ',second';"));
  EXPECT_TRUE(wait_title(window, "first:object,second")) << wstest::page_title(window);
}

TEST_F(WindowTest, EvalRunsInThePage) {
  auto window = build(ws::WindowBuilder(m_app, "eval", ws::ExternalUrl{"data:text/html,<p>x</p>"}));
  // Waits for the data: address before running scripts, since a title set in an earlier document
  // would vanish with it. An unreadable address counts as "not yet" through the empty fallback.
  ASSERT_TRUE(wstest::pump_until([&] { return window.url().value_or("").starts_with("data:"); }));
  // The script is sent again on every poll, because an early one may reach a document that is not
  // ready. Repeating it is harmless: it sets the same title each time. The sum proves evaluation,
  // as echoed text would hold "1 + 1" and not 2.
  ASSERT_TRUE(wstest::pump_until([&] {
    (void)window.eval("document.title = 'evaluated ' + (1 + 1);");
    return wstest::page_title(window) == "evaluated 2";
  }));
}

// One policy setting and the header the page should see for it.
struct AssetCase {
  std::optional<std::string> csp;
  const char* expected_header;  // nullptr: no header at all
};

TEST_F(WindowTest, LocalSchemeServesDecompressedAssetsWithThePolicyOnlyWhenSet) {
  // An empty policy must behave like an unset one: no header is sent, rather than a header with an
  // empty value.
  const AssetCase cases[] = {{std::nullopt, nullptr}, {std::string(), nullptr}, {"default-src 'self'", "default-src 'self'"}};
  // Numbers the labels asset-0, asset-1 and asset-2. The loop closes no window, and a label stays
  // taken while its window is open.
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.csp.value_or("(none)"));
    // Changes the setting in the live app state before the window is built, so one app serves all
    // three cases.
    m_app.state_ptr()->context.config.csp = c.csp;
    auto window = build(ws::WindowBuilder(m_app, "asset-" + std::to_string(n++), ws::AppAsset{"index.html"}));
    // The bytes c3 bc are one UTF-8 letter (ü), so a match also shows that the page was decoded
    // with the right charset.
    ASSERT_TRUE(wait_title(window, "asset \xc3\xbc page")) << wstest::page_title(window);
    EXPECT_EQ(window.url().value_or(""), "wsapp://localhost/index.html");
    // The document's own response, as the page sees it.
    (void)window.eval(
        "fetch('/index.html').then(r => r.text().then(t => document.title = r.status + '|' + "
        "r.headers.get('content-type') + '|' + r.headers.get('content-security-policy') + '|' + new TextEncoder().encode(t).length));");
    // The page counts bytes with TextEncoder because a JavaScript string length counts UTF-16
    // units: ü is 1 there but 2 bytes in the asset. The decompressed size is therefore the number
    // to compare with.
    const std::string page_bytes = std::to_string(ws::decompress_asset(m_app.context().assets.at("/index.html"))->size());
    // headers.get gives null for an absent header, and joining it to a string yields the text
    // "null". With no policy the title reads "200|text/html; charset=utf-8|null|" and then the
    // byte count.
    EXPECT_TRUE(wait_title(window, "200|text/html; charset=utf-8|" + std::string(c.expected_header ? c.expected_header : "null") +
                                       "|" + page_bytes))
        << wstest::page_title(window);
    // Other assets, a missing path and a corrupt asset, fetched by the page itself.
    (void)window.eval(
        "Promise.all(['/data.json', '/missing.html', '/broken.txt'].map(p => fetch(p).then(r => r.status + "
        "':' + r.headers.get('content-type')))).then(s => document.title = s.join(' '));");
    // Promise.all keeps the order of its input whatever finishes first, so the three answers can
    // be compared as one string. A missing path gives 404 and a corrupt asset 500, both as plain
    // text.
    EXPECT_TRUE(wait_title(window, "200:application/json 404:text/plain; charset=utf-8 500:text/plain; charset=utf-8"))
        << wstest::page_title(window);
  }
  // The last case leaves a policy in the app's state; this puts it back to unset.
  m_app.state_ptr()->context.config.csp.reset();
}

TEST_F(WindowTest, LabelIsTakenUntilTheWindowCloses) {
  auto first = build(ws::WindowBuilder(m_app, "dup", ws::ExternalUrl{"data:text/html,one"}));
  // Calls the builder directly instead of the fixture's build, since a refusal is the expected
  // result and its text is checked.
  auto second = ws::WindowBuilder(m_app, "dup", ws::ExternalUrl{"data:text/html,two"}).build();
  ASSERT_FALSE(second.has_value());
  EXPECT_EQ(second.error(), "a window with label `dup` already exists");
  ASSERT_TRUE(m_app.find_window("dup").has_value());
  // Comparing state pointers shows that the label still leads to the first window and that the
  // refused build replaced nothing.
  EXPECT_EQ(m_app.find_window("dup")->state(), first.state());

  // Nothing pumps the loop between this call and the checks below, so the handle must be closed
  // and the label released by the time close returns.
  ASSERT_TRUE(first.close().has_value());
  EXPECT_FALSE(first.is_open());
  EXPECT_FALSE(m_app.find_window("dup").has_value());
  // Every operation on the closed window says so.
  EXPECT_EQ(first.show().error(), "window not found");
  EXPECT_EQ(first.title().error(), "window not found");
  EXPECT_EQ(first.url().error(), "window not found");
  EXPECT_EQ(first.set_size(10, 10).error(), "window not found");
  // A second close is an error like the other calls, not a silent success.
  EXPECT_EQ(first.close().error(), "window not found");

  auto again = build(ws::WindowBuilder(m_app, "dup", ws::ExternalUrl{"data:text/html,three"}));
  EXPECT_TRUE(again.is_open());
}

TEST_F(WindowTest, OtherThreadsReachTheMainThread) {
  // The main thread polls finished and posted while the worker runs, so both are atomic. The plain
  // variables are read only after the flags are set and the worker has been joined.
  std::atomic<bool> finished{false};
  bool ran_on_main = false, posted_on_main = false;
  std::atomic<bool> posted{false};
  // Starts as an error, so a worker that never reaches the build fails the check below with a
  // telling text.
  std::expected<ws::Window, std::string> built = std::unexpected(std::string("not run"));
  std::expected<std::string, std::string> title;
  std::thread worker([&] {
    EXPECT_FALSE(ws::AppHandle::on_main_thread());
    auto on_main = m_app.run_on_main([] { return ws::AppHandle::on_main_thread(); });
    ran_on_main = on_main.value_or(false);
    // Unlike run_on_main, post hands back no result of the callback. The callback writes to locals
    // of this test, so the test also waits for posted and not just for the worker's end.
    EXPECT_TRUE(m_app.post([&] {
      posted_on_main = ws::AppHandle::on_main_thread();
      posted = true;
    }));
    built = ws::WindowBuilder(m_app, "from-worker", ws::ExternalUrl{"data:text/html,w"}).title("worker title").build();
    if (built) title = built->title();
    finished = true;
  });
  // The loop has to run before the join: the worker waits for work done on the main thread, and
  // joining first would block both threads for good.
  ASSERT_TRUE(wstest::pump_until([&] { return finished && posted; }));
  worker.join();
  EXPECT_TRUE(ran_on_main);
  EXPECT_TRUE(posted_on_main);
  ASSERT_TRUE(built.has_value()) << built.error();
  // This window came from the worker and not from the fixture's build, so it is added to the
  // fixture's list by hand.
  m_windows.push_back(*built);
  EXPECT_EQ(title.value_or(""), "worker title");
}

TEST_F(WindowTest, ListenersHearCloseRequestedThenDestroyed) {
  auto window = build(ws::WindowBuilder(m_app, "events", ws::ExternalUrl{"data:text/html,e"}));
  std::vector<ws::WindowEventKind> seen;
  ASSERT_TRUE(window.add_event_listener([&](const ws::WindowEvent& event) {
    // Keeps two kinds only, so that other events a window may raise cannot upset the exact
    // comparison.
    if (event.kind == ws::WindowEventKind::CloseRequested || event.kind == ws::WindowEventKind::Destroyed)
      seen.push_back(event.kind);
  }));
  ASSERT_TRUE(window.close().has_value());
  // Read without pumping: both events must have been delivered, in this order, before close
  // returned.
  EXPECT_EQ(seen, (std::vector{ws::WindowEventKind::CloseRequested, ws::WindowEventKind::Destroyed}));
}

TEST_F(WindowTest, SizeTitleAndDecorationsFollowTheCalls) {
  auto window = build(ws::WindowBuilder(m_app, "geometry", ws::ExternalUrl{"data:text/html,g"})
                          .inner_size(640, 480)
                          .min_inner_size(300, 200)
                          .title("first"));
  // The fallback of 0 turns a failed read into a failed assertion on the next line.
  const double scale = window.scale_factor().value_or(0);
  ASSERT_GE(scale, 1);
  // Sizes are requested in logical units and read back in physical pixels. On a display with scale
  // 2, a request for 640 by 480 must read as 1280 by 960.
  auto inner_is = [&](double w, double h) {
    auto size = window.inner_size();
    return size && size->width == w * scale && size->height == h * scale;
  };
  // The X server and the window manager apply sizes in their own time, so each size is polled.
  // Title, decorations and visibility below are read back at once.
  EXPECT_TRUE(wstest::pump_until([&] { return inner_is(640, 480); }));
  ASSERT_TRUE(window.set_size(520, 410).has_value());
  EXPECT_TRUE(wstest::pump_until([&] { return inner_is(520, 410); }));
  // Below the minimum: the minimum wins.
  ASSERT_TRUE(window.set_size(100, 100).has_value());
  EXPECT_TRUE(wstest::pump_until([&] { return inner_is(300, 200); })) << window.inner_size()->width;

  ASSERT_TRUE(window.set_title("second \xd9\x84").has_value());
  EXPECT_EQ(window.title().value_or(""), "second \xd9\x84");
  // In these checks the fallback is the opposite of the expected value, so a read that fails
  // cannot pass as the right answer.
  EXPECT_TRUE(window.is_decorated().value_or(false));
  ASSERT_TRUE(window.set_decorations(false).has_value());
  EXPECT_FALSE(window.is_decorated().value_or(true));
  EXPECT_TRUE(window.is_visible().value_or(false));
  ASSERT_TRUE(window.hide().has_value());
  EXPECT_FALSE(window.is_visible().value_or(true));
}

TEST_F(WindowTest, HiddenWindowStaysHiddenAndMaximisedOneReportsIt) {
  auto hidden = build(ws::WindowBuilder(m_app, "hidden", ws::ExternalUrl{"data:text/html,h"}).visible(false));
  // There is no event to wait for when nothing should happen, so the loop runs for a fixed time to
  // let a late show take effect.
  wstest::pump_for(100ms);
  EXPECT_FALSE(hidden.is_visible().value_or(true));
  auto maximised =
      build(ws::WindowBuilder(m_app, "maximised", ws::ExternalUrl{"data:text/html,m"}).inner_size(700, 500).maximized(true));
  EXPECT_TRUE(wstest::pump_until([&] { return maximised.is_maximized().value_or(false); }));
}

TEST_F(WindowTest, WindowsCarryTheDefaultIcon) {
  auto window = build(ws::WindowBuilder(m_app, "icon", ws::ExternalUrl{"data:text/html,i"}));
  GList* icons = gtk_window_get_default_icon_list();
  ASSERT_EQ(g_list_length(icons), 1u);
  auto* pixbuf = static_cast<GdkPixbuf*>(icons->data);
  EXPECT_EQ(gdk_pixbuf_get_width(pixbuf), 2);
  // The first four bytes are the top-left pixel: red 200, green 10, blue 10 and full alpha.
  const guint8* pixels = gdk_pixbuf_read_pixels(pixbuf);
  EXPECT_EQ(std::vector<std::uint8_t>(pixels, pixels + 4), (std::vector<std::uint8_t>{200, 10, 10, 255}));
  // GTK hands over the list but keeps the icons, so only the list cells are freed. Releasing the
  // pixbufs too would drop references this test does not own.
  g_list_free(icons);
  (void)window.with_webview([](WebKitWebView* view) {
    // A null icon on the toplevel means the window sets none of its own and so falls back to the
    // default list checked above.
    EXPECT_EQ(gtk_window_get_icon(GTK_WINDOW(gtk_widget_get_toplevel(GTK_WIDGET(view)))), nullptr);
  });
}

TEST_F(WindowTest, NavigateLoadsTheAddress) {
  auto window = build(ws::WindowBuilder(m_app, "navigate", ws::ExternalUrl{"data:text/html,n"}));
  ASSERT_TRUE(window.navigate("wsapp://localhost/index.html").has_value());
  EXPECT_TRUE(wait_title(window, "asset \xc3\xbc page"));
  EXPECT_EQ(window.url().value_or(""), "wsapp://localhost/index.html");
}

// The web view's caches sit beside its cookies in the data folder: nothing goes to the cache home.
TEST_F(WindowTest, CachesLiveInTheDataFolderAndNotUnderTheCacheHome) {
  auto window = build(ws::WindowBuilder(m_app, "caches", ws::AppAsset{"index.html"}));
  ASSERT_TRUE(wait_title(window, "asset \xc3\xbc page")) << wstest::page_title(window);
  const auto home = std::filesystem::path(wstest::sandbox_home());
  const auto cache = home / "data" / wstest::kIdentifier / "WebKitCache";
  // WebKit creates the folder in its own time, hence the poll. The check for the unwanted folder
  // comes after it, once caches are known to have been written somewhere.
  EXPECT_TRUE(wstest::pump_until([&] { return std::filesystem::is_directory(cache); })) << cache;
  EXPECT_FALSE(std::filesystem::exists(home / "cache" / wstest::kIdentifier));
}

// Cookies go to the data folder named after the identifier. Clearing from a worker thread waits
// for WebKit to finish while the main loop keeps running; on the main thread the callback tells
// when it has finished, and waiting there is refused rather than stalling the loop.
TEST_F(WindowTest, CookiesPersistInTheDataFolderAndClearingRemovesThem) {
  auto window = build(ws::WindowBuilder(m_app, "cookies", ws::ExternalUrl{"data:text/html,c"}));
  // Takes the cookie manager of the app's own web context, so cookies added here land in the store
  // that clearing works on. The pointer is borrowed and is not released.
  WebKitCookieManager* cookies = webkit_website_data_manager_get_cookie_manager(
      webkit_web_context_get_website_data_manager(m_app.state_ptr()->web_context.get()));
  auto add_cookie = [&] {
    // The lifetime of 3600 seconds makes this a persistent cookie. One without a lifetime would
    // stay in memory and never reach the database file checked below.
    SoupCookie* cookie = soup_cookie_new("session", "abc", "example.test", "/", 3600);
    bool added = false;
    webkit_cookie_manager_add_cookie(
        cookies, cookie, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          *static_cast<bool*>(data) = webkit_cookie_manager_add_cookie_finish(WEBKIT_COOKIE_MANAGER(source), result, nullptr);
        },
        &added);
    soup_cookie_free(cookie);
    // The callback writes through a pointer to the local flag, so the lambda pumps until the add
    // is confirmed before returning.
    return wstest::pump_until([&] { return added; });
  };
  // Asks the network process now; the answer lands in *count later.
  auto ask_count = [cookies](int* count) {
    webkit_cookie_manager_get_all_cookies(
        cookies, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          GList* list = webkit_cookie_manager_get_all_cookies_finish(WEBKIT_COOKIE_MANAGER(source), result, nullptr);
          *static_cast<int*>(data) = static_cast<int>(g_list_length(list));
          // Here the list and the cookies in it both belong to the caller, so both are freed,
          // after the length has been taken.
          g_list_free_full(list, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
        },
        count);
  };
  auto count_cookies = [&] {
    // -1 stands for "no answer yet". Zero is a real answer, an empty store, so the wait ends at
    // any value from 0 up.
    int count = -1;
    ask_count(&count);
    wstest::pump_until([&] { return count >= 0; });
    return count;
  };
  ASSERT_TRUE(add_cookie());
  const auto file = std::filesystem::path(wstest::sandbox_home()) / "data" / wstest::kIdentifier / "cookies.sqlite";
  EXPECT_TRUE(wstest::pump_until([&] { return std::filesystem::exists(file); })) << file;
  ASSERT_EQ(count_cookies(), 1);

  std::atomic<bool> done{false};
  ws::Status cleared = std::unexpected(std::string("not run"));
  std::thread worker([&] {
    cleared = window.clear_browsing_data_and_wait();
    done = true;
  });
  // The main loop must keep turning while the worker waits, because the clearing finishes on it.
  // The join comes after the flag for the same reason.
  ASSERT_TRUE(wstest::pump_until([&] { return done.load(); }));
  worker.join();
  EXPECT_TRUE(cleared.has_value()) << cleared.error();
  EXPECT_EQ(count_cookies(), 0);

  ASSERT_TRUE(add_cookie());
  ASSERT_EQ(count_cookies(), 1);
  EXPECT_FALSE(window.clear_browsing_data_and_wait().has_value());
  EXPECT_EQ(count_cookies(), 1) << "a refused wait clears nothing";
  int finished = 0, count_at_finish = -1;
  // Puts the error back, so the success left by the worker's clearing cannot pass for this one.
  cleared = std::unexpected(std::string("not run"));
  ASSERT_TRUE(window
                  .clear_browsing_data([&](ws::Status status) {
                    EXPECT_TRUE(ws::AppHandle::on_main_thread());
                    ++finished;
                    cleared = std::move(status);
                    // Only sends the question and does not pump inside the callback. Asking at
                    // this moment matters: a count taken later could hide a clearing that reports
                    // its end too early.
                    ask_count(&count_at_finish);  // what a load asked for now would see
                  })
                  .has_value());
  EXPECT_EQ(finished, 0) << "WebKit finishes on the loop, after the call returned";
  // Waits for the count rather than for the callback. The count is requested inside the callback,
  // so finished must be at least 1 here, and the next check rules out a second call.
  ASSERT_TRUE(wstest::pump_until([&] { return count_at_finish >= 0; }));
  EXPECT_EQ(finished, 1);
  EXPECT_TRUE(cleared.has_value()) << cleared.error();
  EXPECT_EQ(count_at_finish, 0);
}

// A closed window starts no clearing and never calls back.
TEST_F(WindowTest, ClearingAClosedWindowFailsWithoutCallingBack) {
  auto window = build(ws::WindowBuilder(m_app, "cleared-closed", ws::ExternalUrl{"data:text/html,c"}));
  ASSERT_TRUE(window.close().has_value());
  bool called = false;
  const ws::Status started = window.clear_browsing_data([&](ws::Status) { called = true; });
  ASSERT_FALSE(started.has_value());
  EXPECT_EQ(started.error(), "window not found");
  // A wrong callback would arrive later through the loop, so the loop runs for a while before the
  // flag is checked.
  wstest::pump_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(called);
}

}  // namespace
