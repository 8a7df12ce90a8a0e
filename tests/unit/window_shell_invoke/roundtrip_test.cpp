// Real WebKitGTK round trips through the invoke channel: a page calls, the native side answers,
// the page sees the value; keyless and forged messages and cross-origin frames get nothing;
// events reach a listening page and stop after unlisten. Needs a display (run under xvfb-run -a).
// Pages are loaded from strings with the base URL they claim, so no network is involved.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "channel.hpp"
#include "grant_tables.hpp"
#include "window_shell/invoke.hpp"

namespace {

using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;

// The address on which the label "main" holds its grants in these tests. Pages loaded with another
// base are compared against it.
constexpr const char* kPanel = "https://app.lumvo.ir/app/quillnest?standalone=1";
// What a page gets when a message fails the key check. It differs from the "not allowed by ACL"
// text, so a test can tell which of the two checks refused.
constexpr const char* kRefused = "the window shell refused this message";

// GTK once per process, with HOME and the XDG folders in a scratch directory.
bool toolkit_ready() {
  // A function-local static, so the setup runs once and its result is kept. If it fails, each
  // later test skips too.
  static const bool ready = [] {
    if (!std::getenv("DISPLAY")) return false;
    g_autofree char* dir = g_dir_make_tmp("ws-invoke-XXXXXX", nullptr);
    if (!dir) return false;
    const std::string base = dir;
    // The folders are set before GTK starts because GLib looks them up once and caches them. Set
    // later, the tests could use the real user's folders.
    g_setenv("HOME", base.c_str(), TRUE);
    g_setenv("XDG_DATA_HOME", (base + "/data").c_str(), TRUE);
    g_setenv("XDG_CACHE_HOME", (base + "/cache").c_str(), TRUE);
    g_setenv("XDG_CONFIG_HOME", (base + "/config").c_str(), TRUE);
    g_setenv("NO_AT_BRIDGE", "1", TRUE);
    // The check variant returns false without a usable display, where gtk_init would end the
    // process.
    if (!gtk_init_check(nullptr, nullptr)) return false;
    // Called on the thread that has just initialised GTK, which is also the one that runs the main
    // loop in spin_for and wait_report.
    ws::set_main_thread();
    return true;
  }();
  return ready;
}

WebKitWebContext* test_web_context() {
  // One context serves all windows and is kept until the process ends. Being ephemeral, it writes
  // no site data to disk.
  static WebKitWebContext* context = webkit_web_context_new_ephemeral();
  return context;
}

// "decline" is granted on purpose although the handler turns it down: that separates "not found"
// from "not allowed by ACL", which the ungranted not_a_key gets.
const char* const kGrantedKeys[] = {"report",          "echo",
                                    "later",           "drop",
                                    "fails",
                                    "decline",         "throws",
                                    "plugin:event|listen",
                                    "plugin:event|unlisten", "plugin:event|emit",
                                    "plugin:window|title",   "plugin:app|version",
                                    "plugin:tray|new"};

// Four grants per key, as the program grants its commands.
ws::AccessData test_access() {
  std::vector<std::string> keys(std::begin(kGrantedKeys), std::end(kGrantedKeys));
  // Some keys, such as plugin:window|title, are in both lists and so reach panel_access twice.
  for (const std::string& key : wsinvoke::default_set_keys()) keys.push_back(key);
  return wsinvoke::panel_access(keys);
}

// The page's script: `report(value)` hands a value to the test over a plain message handler of
// the test's own, independent of the channel under test.
const char* const kPageHelpers = R"(
  const stringifyForReport = JSON.stringify;
  function report(value) { window.webkit.messageHandlers.report.postMessage(stringifyForReport(value)); }
  function settle(p) {
    return p.then(v => ({ ok: true, v: v }), e => ({ ok: false, e: e, type: typeof e }));
  }
  const shell = window.__WINDOW_SHELL__;
)";

// The helpers and the body share one script element, so the body can use report, settle and shell
// directly. The helpers come first and save JSON.stringify before a body can replace it, which
// keeps report() independent of hooks a test installs. A body must not contain a closing script
// tag, as that would end the element early.
std::string page(const std::string& body_script, const std::string& extra_html = "") {
  return "<!doctype html><html><body>" + extra_html + "<script>" + kPageHelpers + body_script +
         "</script></body></html>";
}

// A test calls open() to load a page, then wait_report() to run the main loop until the page's
// script has reported. Calls from the page arrive in handle() and reports in on_report(), both on
// that loop, so nothing moves while a test is not waiting. The exceptions are the worker threads
// that handle() and some tests start.
class RoundTrip : public ::testing::Test {
 protected:
  std::shared_ptr<ws::AppState> app;
  std::vector<Json> reports;
  std::vector<std::string> handled;  // names that reached the app's handler
  // Holds each window opened by the test. app->windows keeps one entry per label, so when a test
  // opens "main" again the earlier window is reachable only through here, and TearDown needs it to
  // destroy it.
  std::vector<std::shared_ptr<ws::WindowState>> windows;

  void SetUp() override {
    // Skipping leaves SetUp before app is made, yet GoogleTest still runs TearDown, which is why
    // TearDown tests app for null.
    if (!toolkit_ready()) GTEST_SKIP() << "no display: run under xvfb-run -a";
    app = std::make_shared<ws::AppState>();
    app->context.product.name = "Lumvo-quillnest";
    app->context.product.version = ws::SemVer{2, 0, 0, "", ""};
    app->context.access = test_access();
    app->context.page_api_scripts = {ws::page_api_bundle()};
    app->local_scheme = "wsapp";
    // The lambda holds a raw pointer to the fixture, so the app must not call it once the test
    // object is gone.
    app->handler = [this](ws::Invocation& call) { return handle(call); };
    // Creates app->channel, whose key and listener table some tests read directly.
    ws::channel_create(*app);
  }

  void TearDown() override {
    for (auto& window : windows) {
      // The channel is detached while the web view still exists, and the widget is destroyed after
      // that.
      ws::channel_detach(*app, *window);
      window->open = false;
      gtk_widget_destroy(GTK_WIDGET(window->window));
    }
    if (app) app->windows.clear();
    // Gives queued main-loop work 50 ms to run while the fixture still exists, because the signal
    // handler and the app's handler both point to it.
    spin_for(std::chrono::milliseconds(50));
  }

  // Returns true when the command was taken, even if its answer comes later or never. False makes
  // the channel answer "Command ... not found".
  bool handle(ws::Invocation& call) {
    // Recorded before the name is examined, so count() also sees commands that are declined or
    // throw. A command the access check refuses never gets here, which the tests use as proof of
    // refusal.
    handled.push_back(call.command());
    const std::string& name = call.command();
    if (name == "echo") {
      // Wraps the payload so the page can show what arrived: {"n":42} comes back as
      // {"got":{"n":42}}, and a message without arguments as {"got":null}.
      call.resolve_json(Json{{"got", call.payload()}}.dump());
    } else if (name == "later") {
      // The Invocation moves into the thread, so the answer is given after handle() has returned
      // and from a thread other than GTK's. The lambda takes nothing from the fixture, so the
      // detached thread cannot touch it after the test.
      std::thread([c = std::move(call)]() mutable {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        c.resolve_string("from a worker");
      }).detach();
    } else if (name == "drop") {
      // The thread ends without answering. Destroying the Invocation it owns is what sends the
      // "dropped without a reply" error, here off the main thread.
      std::thread([c = std::move(call)]() mutable {}).detach();
    } else if (name == "fails") {
      // Passes the page's own text back as the error, which lets the tests check that NULs and
      // quotes survive the trip.
      call.reject(call.payload().value("why", ""));
    } else if (name == "throws") {
      throw 42;  // not a std::exception: it must still not unwind into WebKit's C frames
    } else {
      // Reached by "decline", the one granted name outside the plugins that has no branch above.
      return false;
    }
    return true;
  }

  static void on_report(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self) {
    g_autofree char* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
    // The last argument turns parse exceptions off, because one thrown here would unwind through
    // the C code that emits the signal. Bad text becomes a discarded value, which is not an
    // object, so wait_report passes over it.
    static_cast<RoundTrip*>(self)->reports.push_back(Json::parse(text ? text : "null", nullptr, false));
  }

  // Builds a window with its web view, attaches the channel and starts loading the page. It
  // returns before the page has run, so the caller has to wait for a report.
  std::shared_ptr<ws::WindowState> open(const std::string& label, const std::string& html, const char* base_uri) {
    auto state = std::make_shared<ws::WindowState>();
    state->label = label;
    state->app = app;
    // The web view takes its own reference to the manager, so this one can be dropped when the
    // function returns.
    auto manager = ws::adopt_gobject(webkit_user_content_manager_new());
    // Registered before the load starts, so the report handler is there when the page's script
    // first runs.
    webkit_user_content_manager_register_script_message_handler(manager.get(), "report");
    g_signal_connect(manager.get(), "script-message-received::report", G_CALLBACK(on_report), this);
    state->window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_title(state->window, "Round trip");
    // Both properties can be set only at construction, hence g_object_new rather than a plain
    // constructor call.
    state->webview = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", manager.get(),
                                                  "web-context", test_web_context(), nullptr));
    gtk_container_add(GTK_CONTAINER(state->window), GTK_WIDGET(state->webview));
    state->open = true;
    app->windows.insert_or_assign(label, state);
    // Attached before the load, because the page's helpers read window.__WINDOW_SHELL__ as soon as
    // they run.
    ws::channel_attach(*app, *state, manager.get());
    gtk_widget_show_all(GTK_WIDGET(state->window));
    // The base address becomes the web view's own URL, which is how a test places the same HTML on
    // different origins.
    webkit_web_view_load_html(state->webview, html.c_str(), base_uri);
    windows.push_back(state);
    return state;
  }

  // Runs the main loop without blocking for the whole span. The short sleep when nothing is
  // pending keeps the wait from using a full core.
  static void spin_for(std::chrono::milliseconds span) {
    const auto end = Clock::now() + span;
    while (Clock::now() < end)
      if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }

  // The first report whose "step" is `step`, waiting up to ten seconds for it.
  std::optional<Json> wait_report(const std::string& step) {
    const auto end = Clock::now() + std::chrono::seconds(10);
    for (;;) {
      // Looks through the reports before checking the clock, so one that arrived in the last round
      // is still found. Reports are never removed: asking twice for a step returns the same first
      // one, which is why tests that open several pages number their steps.
      for (const Json& r : reports)
        if (r.is_object() && r.value("step", "") == step) return r;
      if (Clock::now() > end) return std::nullopt;
      if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  int count(const std::string& name) const { return static_cast<int>(std::count(handled.begin(), handled.end(), name)); }
};

// What settle() yields for a rejected call. The "string" type pins that invoke rejects with plain
// text, not with an Error object.
Json failure(const std::string& text) { return Json{{"ok", false}, {"e", text}, {"type", "string"}}; }

TEST_F(RoundTrip, PageCallsAndSeesEachAnswerOnce) {
  // The calls are awaited one after another and reported together, so a call that never settled
  // would show up as a missing report.
  open("main", page(R"(
    (async () => {
      const out = { step: "done" };
      out.echo = await settle(shell.core.invoke("echo", { n: 42, s: "x" }));
      out.later = await settle(shell.core.invoke("later", {}));
      out.drop = await settle(shell.core.invoke("drop"));
      out.decline = await settle(shell.core.invoke("decline", {}));
      out.throws = await settle(shell.core.invoke("throws", {}));
      out.unknown = await settle(shell.core.invoke("not_a_key", {}));
      out.empty = await settle(shell.core.invoke("", {}));
      out.nulName = await settle(shell.core.invoke("echo\u0000x", {}));
      out.nulError = await settle(shell.core.invoke("fails", { why: "before\u0000after" }));
      out.quotedError = await settle(shell.core.invoke("fails", { why: '"quoted"' }));
      out.tray = await settle(shell.core.invoke("plugin:tray|new", {}));
      out.title = await settle(shell.core.invoke("plugin:window|title", {}));
      out.version = await settle(shell.core.invoke("plugin:app|version"));
      out.unserialisable = await settle(shell.core.invoke("echo", function () {}));
      // A text cut between the halves of a surrogate pair (as a length limit in UTF-16 units does).
      out.halfPair = await settle(shell.core.invoke("echo", { t: "ab\ud83d" }));
      report(out);
    })();
  )"),
       kPanel);
  auto out = wait_report("done");
  ASSERT_TRUE(out) << "the page never reported";
  // The extra parentheses keep the preprocessor from taking the commas inside the braces as
  // separators between macro arguments.
  EXPECT_EQ((*out)["echo"], (Json{{"ok", true}, {"v", {{"got", {{"n", 42}, {"s", "x"}}}}}}));
  EXPECT_EQ((*out)["later"], (Json{{"ok", true}, {"v", "from a worker"}}));
  EXPECT_EQ((*out)["drop"], failure("command drop was dropped without a reply"));
  // The access check let this one through and the handler returned false, unlike not_a_key two
  // lines below.
  EXPECT_EQ((*out)["decline"], failure("Command decline not found"));
  EXPECT_EQ((*out)["throws"], failure("command throws was dropped without a reply"));
  EXPECT_EQ((*out)["unknown"], failure("Command not_a_key not allowed by ACL"));
  // Error texts arrive whole: the name as sent, empty or with a NUL in it, and a handler's own text.
  EXPECT_EQ((*out)["empty"], failure("Command  not allowed by ACL"));
  // Built in pieces because a literal with the NUL inside would be cut there on conversion to
  // std::string.
  EXPECT_EQ((*out)["nulName"], failure(std::string("Command echo") + '\0' + "x not allowed by ACL"));
  EXPECT_EQ((*out)["nulError"], failure(std::string("before") + '\0' + "after"));
  EXPECT_EQ((*out)["quotedError"], failure("\"quoted\""));
  EXPECT_EQ((*out)["tray"], failure("plugin tray not found"));
  EXPECT_EQ((*out)["title"], (Json{{"ok", true}, {"v", "Round trip"}}));
  EXPECT_EQ((*out)["version"], (Json{{"ok", true}, {"v", "2.0.0"}}));
  // A function has no JSON form, so the call still goes out but its payload arrives as null.
  EXPECT_EQ((*out)["unserialisable"], (Json{{"ok", true}, {"v", {{"got", nullptr}}}}));
  // The lone half of the pair cannot be written as UTF-8, so it arrives as the replacement
  // character U+FFFD and the rest of the text is kept.
  EXPECT_EQ((*out)["halfPair"], (Json{{"ok", true}, {"v", {{"got", {{"t", "ab\uFFFD"}}}}}}));
  EXPECT_EQ(count("not_a_key"), 0);
  // The three are the plain echo, the unserialisable one and the half pair. The name with a NUL in
  // it does not count as echo, so names are compared over their whole length.
  EXPECT_EQ(count("echo"), 3);
  EXPECT_EQ(count(""), 0);
}

// A page that holds the key (as the page API does) and adds fields of its own to the message: none
// of them may stand in for the web view's address or label in the access decision.
TEST_F(RoundTrip, MessageFieldsNeverSteerTheAccessCheck) {
  const Json claims_panel = {{"origin", "https://app.lumvo.ir"}, {"url", kPanel}, {"label", "main"},
                             {"window", "main"}, {"webview", "main"}, {"windowLabel", "main"}};
  const Json claims_foreign = {{"origin", "https://other.example"}, {"url", "https://other.example/"},
                               {"label", "lumvo-game"}, {"window", "lumvo-game"}, {"webview", "lumvo-game"},
                               {"windowLabel", "lumvo-game"}};
  // claims is a reference to one of the two objects above, which outlive the table.
  struct Case {
    const char* label;
    const char* base;
    const Json& claims;
    bool allowed;
  };
  // The first three rows claim the panel's identity from a wrong host, a wrong scheme and a wrong
  // label, and are refused. The last two claim a foreign identity from a granted label and
  // address, and are allowed. In each row the claim points the opposite way to the right answer,
  // so a check that read it would fail.
  const Case cases[] = {
      {"main", "https://other.example/app/quillnest", claims_panel, false},
      {"main", "http://app.lumvo.ir/", claims_panel, false},
      {"lumvo-game", kPanel, claims_panel, false},
      {"main", kPanel, claims_foreign, true},
      {"private-1", "https://x.lumvo.ir/", claims_foreign, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string step = "case" + std::to_string(n++);
    Json message = c.claims;
    // The real key is supplied so that a refusal can come only from the access check and not from
    // the key check.
    message["key"] = app->channel->key;
    message["cmd"] = "echo";
    message["args"] = c.claims;  // the payload is the handler's, never the check's
    // The inner dump() makes the message text and the outer one turns that into a quoted script
    // literal, so the page posts a string. Posting straight to the handler skips the page API, so
    // the answer and the error message arrive as JSON text and the page parses them itself.
    open(c.label, page("const message = " + Json(message.dump()).dump() + ";\n" + R"(
      window.webkit.messageHandlers.__ws_invoke.postMessage(message).then(
          v => ({ ok: true, v: JSON.parse(v) }), e => ({ ok: false, e: JSON.parse(e.message) }))
        .then(r => { r.step = ")" + step + R"("; report(r); });
    )"),
         c.base);
    auto r = wait_report(step);
    ASSERT_TRUE(r) << c.label << " on " << c.base;
    if (c.allowed) {
      EXPECT_EQ(*r, (Json{{"ok", true}, {"v", {{"got", c.claims}}}, {"step", step}})) << c.label << " on " << c.base;
    } else {
      EXPECT_EQ((*r)["e"], "Command echo not allowed by ACL") << c.label << " on " << c.base;
    }
  }
  EXPECT_EQ(count("echo"), 2);
}

TEST_F(RoundTrip, TheOriginIsTheWebViewsOwnUrl) {
  struct Case {
    const char* label;
    const char* base;
    bool allowed;
  };
  // An explicit port 443 is the https default and so the same origin, and a deeper subdomain is
  // accepted. Refused are a host that merely ends in the same letters with no dot before them,
  // another port, plain http, and the right address under a label without grants.
  const Case cases[] = {
      {"main", "https://app.lumvo.ir:443/x", true},       {"private-1", "https://deep.sub.lumvo.ir/", true},
      {"main", "https://evillumvo.ir/", false},           {"main", "https://app.lumvo.ir:8443/", false},
      {"main", "http://app.lumvo.ir/", false},            {"lumvo-game", kPanel, false},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string step = "case" + std::to_string(n++);
    open(c.label, page("settle(shell.core.invoke('echo', {})).then(r => { r.step = '" + step + "'; report(r); });"),
         c.base);
    auto r = wait_report(step);
    ASSERT_TRUE(r) << c.base;
    if (c.allowed) {
      EXPECT_EQ((*r)["ok"], true) << c.label << " on " << c.base;
    } else {
      EXPECT_EQ((*r)["e"], "Command echo not allowed by ACL") << c.label << " on " << c.base;
    }
  }
  // Just the two allowed rows may have reached the handler.
  EXPECT_EQ(count("echo"), 2);
}

TEST_F(RoundTrip, MessagesWithoutTheKeyAreRefusedAndTheKeyNeverReachesPageHooks) {
  // Captured from before the page loads, because the refusals are logged while wait_report runs
  // the loop.
  testing::internal::CaptureStderr();
  // Four raw messages without a valid key come first. Then the page replaces JSON.stringify,
  // Object.prototype.toJSON and the handler's postMessage, makes a normal call, and records in
  // seen what the hooks were given. The hooks come off again before the report is sent.
  open("main", page(R"(
    (async () => {
      const h = window.webkit.messageHandlers.__ws_invoke;
      const raw = (p) => p.then(v => ({ ok: true, v: v }), e => ({ ok: false, e: String(e && e.message) }));
      const out = { step: "done", seen: [] };
      out.keyless = await raw(h.postMessage('{"cmd":"echo","args":{"secret":"page text"}}'));
      out.wrongKey = await raw(h.postMessage('{"key":"00000000000000000000000000000000","cmd":"echo"}'));
      out.notText = await raw(h.postMessage({ cmd: "echo" }));
      out.garbage = await raw(h.postMessage("not json at all"));
      // Hooks a page could set after the page API ran: none of them may see the key.
      const realStringify = JSON.stringify;
      JSON.stringify = function () { const t = realStringify.apply(JSON, arguments); out.seen.push(t); return t; };
      Object.defineProperty(Object.prototype, "toJSON", { configurable: true, value: function () {
        out.seen.push(Object.keys(this).join(","));
        return Object.assign({}, this);
      } });
      h.postMessage = function (m) { out.seen.push("post:" + m); return Promise.resolve("null"); };
      out.hooked = await settle(shell.core.invoke("echo", { a: 1 }));
      delete Object.prototype.toJSON;
      JSON.stringify = realStringify;
      try { window.__WINDOW_SHELL__ = null; } catch (e) {}
      out.stillThere = typeof window.__WINDOW_SHELL__.core.invoke;
      // The functions' own source text is readable by any page; the key must not be in it.
      out.sources = [shell.core.invoke, shell.event.listen, shell.event.emit, window.__WINDOW_SHELL_DISPATCH__]
          .map(String).join("\n");
      report(out);
    })();
  )"),
       kPanel);
  auto out = wait_report("done");
  // Ends the capture before the assertion below, which could leave the test early with stderr
  // still redirected.
  const std::string log = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(out);
  for (const char* name : {"keyless", "wrongKey", "notText", "garbage"})
    EXPECT_EQ((*out)[name], (Json{{"ok", false}, {"e", kRefused}})) << name;
  // The page's replaced postMessage answers "null", so getting the real echo back shows that the
  // call did not go through it.
  EXPECT_EQ((*out)["hooked"], (Json{{"ok", true}, {"v", {{"got", {{"a", 1}}}}}}));
  EXPECT_EQ((*out)["stillThere"], "function");
  // Only the hooked call reached the handler. The four raw messages were refused before that.
  EXPECT_EQ(count("echo"), 1);
  // Shows that at least one hook did fire. Without this, the check for the key below would also
  // pass if nothing had been recorded.
  EXPECT_FALSE((*out)["seen"].empty());
  // Makes sure the collected text is real source, since a placeholder without the function body
  // would make the search for the key meaningless.
  EXPECT_NE((*out)["sources"].get<std::string>().find("function invoke"), std::string::npos);
  // Searches the whole report at once: hook records, function sources and error texts.
  EXPECT_EQ(out->dump().find(app->channel->key), std::string::npos);
  // The refusal is logged with the window's label, while the next two checks keep the message's
  // own text out of the log.
  EXPECT_NE(log.find("refused a page message without the invoke key in window main"), std::string::npos) << log;
  EXPECT_EQ(log.find("page text"), std::string::npos);
  EXPECT_EQ(log.find("not json"), std::string::npos);
}

TEST_F(RoundTrip, ACrossOriginFrameCanCallNothing) {
  // A frame loaded from a data: address has an opaque origin, so reading a property of its parent
  // throws and is recorded as "blocked". It sends its findings to the parent page with
  // postMessage, and the page passes them on through report().
  const std::string frame_script =
      "<script>(async () => {"
      "  const r = { api: typeof window.__WINDOW_SHELL__ };"
      "  try { r.parentApi = typeof parent.__WINDOW_SHELL__; } catch (e) { r.parentApi = 'blocked'; }"
      "  const h = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.__ws_invoke;"
      "  if (h) { try { await h.postMessage('{\"key\":\"guess\",\"cmd\":\"echo\"}'); r.post = 'answered'; }"
      "           catch (e) { r.post = String(e && e.message || e); } }"
      "  else { r.post = 'no handler'; }"
      "  parent.postMessage(r, '*');"
      "})();</script>";
  // Percent-encoding keeps the script's quotes and angle brackets from ending the src attribute or
  // the tag.
  g_autofree char* escaped = g_uri_escape_string(frame_script.c_str(), nullptr, FALSE);
  const std::string frame = std::string("<iframe src=\"data:text/html,") + escaped + "\"></iframe>";
  open("main", page(R"(
    window.addEventListener("message", (e) => { const r = e.data; r.step = "frame"; report(r); });
  )", frame),
       kPanel);
  auto r = wait_report("frame");
  ASSERT_TRUE(r) << "the frame never reported";
  EXPECT_EQ((*r)["api"], "undefined");
  EXPECT_EQ((*r)["parentApi"], "blocked");
  // Either outcome is accepted: the handler is absent in the frame, or it is there and refuses the
  // guessed key. "answered" would fail the test.
  EXPECT_TRUE((*r)["post"] == kRefused || (*r)["post"] == "no handler") << r->dump();
  EXPECT_EQ(count("echo"), 0);
}

TEST_F(RoundTrip, EventsReachListeningPagesUntilUnlisten) {
  // The ping listener removes itself from within its own callback and reports "unlistened" once
  // that is done. The page reports "listening" after all its listeners are registered.
  open("main", page(R"(
    (async () => {
      let pings = 0;
      const unlisten = await shell.event.listen("ping", async (e) => {
        pings += 1;
        report({ step: "ping", event: e.event, payload: e.payload });
        await unlisten();
        report({ step: "unlistened" });
      });
      await shell.event.listen("sentinel", () => report({ step: "sentinel", pings: pings }));
      await shell.event.listen("echoed", (e) => report({ step: "echoed", payload: e.payload }));
      await shell.event.emit("echoed", { from: "page" });
      report({ step: "listening" });
    })();
  )"),
       kPanel);
  // Native events may be sent only after this, since one sent before the page listens would be
  // lost and the test would time out.
  ASSERT_TRUE(wait_report("listening"));
  auto echoed = wait_report("echoed");
  ASSERT_TRUE(echoed);
  EXPECT_EQ((*echoed)["payload"], (Json{{"from", "page"}}));

  const std::string other = "other";
  // True although no window has this label: the result says that the payload was accepted, not
  // that a page received it.
  EXPECT_TRUE(ws::channel_emit(*app, "ping", R"({"n":0})", &other));  // not this page's label
  // A payload that is not valid JSON is refused before delivery, and the caller learns it from the
  // result.
  EXPECT_FALSE(ws::channel_emit(*app, "ping", "{not json", nullptr));
  // Emits from another thread. The lambda copies the shared_ptr rather than the fixture pointer,
  // and join() ends the thread before the main loop runs again in wait_report.
  std::thread([app = app] { ws::channel_emit(*app, "ping", R"({"n":1})", nullptr); }).join();
  auto ping = wait_report("ping");
  ASSERT_TRUE(ping);
  EXPECT_EQ((*ping)["event"], "ping");
  // wait_report returns the first ping, so seeing 1 and not 0 also shows that the event sent to
  // the other label did not arrive.
  EXPECT_EQ((*ping)["payload"], (Json{{"n", 1}}));
  ASSERT_TRUE(wait_report("unlistened"));
  // The table is keyed by window label and then by event name. Once the page has seen unlisten
  // finish, the native entry has to be gone too.
  EXPECT_FALSE(app->channel->listeners["main"].contains("ping"));

  const std::string main = "main";
  ws::channel_emit(*app, "ping", R"({"n":2})", &main);
  // Sent after the second ping to the same page. When it arrives, that ping would already have
  // been counted, so its absence is shown without a fixed delay.
  ws::channel_emit(*app, "sentinel", "null", nullptr);
  auto sentinel = wait_report("sentinel");
  ASSERT_TRUE(sentinel);
  EXPECT_EQ((*sentinel)["pings"], 1);
}

TEST_F(RoundTrip, MonitorFromPointFindsTheScreenAndNothingFarOff) {
  // The first point lies on the screen and the second just left of it. The third is far beyond the
  // range of an int, so it has to give null rather than wrap round to some screen.
  open("main", page(R"(
    (async () => {
      const at = (x, y) => settle(shell.core.invoke("plugin:window|monitor_from_point", { x, y }));
      report({ step: "done", on: await at(10, 10), off: await at(-5, 10), far: await at(1e300, -1e300) });
    })();
  )"),
       kPanel);
  auto out = wait_report("done");
  ASSERT_TRUE(out);
  EXPECT_GT((*out)["on"]["v"]["size"].value("width", 0), 0) << out->dump();
  EXPECT_TRUE((*out)["off"]["v"].is_null()) << out->dump();
  EXPECT_TRUE((*out)["far"]["v"].is_null()) << out->dump();
}

TEST_F(RoundTrip, EveryDefaultKeyAnswersFromARealWindow) {
  const auto keys = wsinvoke::default_set_keys();
  ASSERT_EQ(keys.size(), 92u);
  // The keys are called one at a time with an empty payload. One that never answered would stop
  // the loop, and the missing report is then the failure.
  open("main", page("const keys = " + Json(keys).dump() + R"(;
    (async () => {
      const out = { step: "done" };
      for (const key of keys) out[key] = await settle(shell.core.invoke(key, {}));
      report(out);
    })();
  )"),
       kPanel);
  auto out = wait_report("done");
  ASSERT_TRUE(out) << "a core command did not answer";
  for (const std::string& key : keys) {
    ASSERT_TRUE(out->contains(key)) << key;
    // An error starting with "Command " means the key was refused or has no command behind it.
    // Errors about missing arguments or unsupported features are accepted. The text is read only
    // when the call failed, as a success has no "e".
    EXPECT_FALSE((*out)[key]["ok"] == false && (*out)[key]["e"].get<std::string>().starts_with("Command "))
        << key << ": " << (*out)[key].dump();
  }
  // A wrong key gives null here instead of throwing, so a misspelt name shows up as a failed
  // comparison.
  auto value = [&](const std::string& key) { return (*out)["plugin:" + key]["v"]; };
  auto error = [&](const std::string& key) { return (*out)["plugin:" + key]["e"]; };
  EXPECT_EQ(value("window|title"), "Round trip");
  for (const char* key : {"window|inner_size", "window|outer_size", "webview|webview_size"}) {
    EXPECT_GT(value(key).value("width", 0), 0) << key;
    EXPECT_GT(value(key).value("height", 0), 0) << key;
  }
  for (const char* key : {"window|inner_position", "window|outer_position", "window|cursor_position"}) {
    EXPECT_TRUE(value(key)["x"].is_number() && value(key)["y"].is_number()) << key << value(key).dump();
  }
  // This and the monitor checks below expect a single unscaled screen, as xvfb provides.
  EXPECT_EQ(value("window|scale_factor"), 1);
  for (const char* key : {"window|is_always_on_top", "window|is_closable", "window|is_decorated", "window|is_enabled",
                          "window|is_focused", "window|is_fullscreen", "window|is_maximizable", "window|is_maximized",
                          "window|is_minimizable", "window|is_minimized", "window|is_resizable"}) {
    EXPECT_TRUE(value(key).is_boolean()) << key << (*out)["plugin:" + std::string(key)].dump();
  }
  // Follows from open(), which shows the window before the page is loaded.
  EXPECT_EQ(value("window|is_visible"), true);
  EXPECT_EQ(value("window|is_closable"), true);
  for (const char* key : {"window|current_monitor", "window|primary_monitor"}) {
    const Json monitor = value(key);
    EXPECT_GT(monitor["size"].value("width", 0), 0) << key << monitor.dump();
    EXPECT_TRUE(monitor.contains("name") && monitor.contains("workArea") && monitor["scaleFactor"] == 1) << key;
  }
  EXPECT_EQ(value("window|available_monitors").size(), 1u);
  // Each test has its own app, so windows from earlier tests do not appear in the list.
  EXPECT_EQ(value("window|get_all_windows"), Json::array({"main"}));
  EXPECT_EQ(value("window|theme"), "light");
  EXPECT_TRUE(value("window|internal_toggle_maximize").is_null());
  EXPECT_EQ(error("window|activity_name"), "activity_name is not available on this platform");
  EXPECT_EQ(error("window|scene_identifier"), "scene_identifier is not available on this platform");
  // The empty payload has no x, so the argument check answers before any monitor is looked up.
  EXPECT_EQ(error("window|monitor_from_point"),
            "invalid args `x` for command `plugin:window|monitor_from_point`: command "
            "plugin:window|monitor_from_point missing required key x");
  EXPECT_EQ(value("webview|get_all_webviews"), (Json::array({{{"label", "main"}, {"windowLabel", "main"}}})));
  // The web view is the window's only child and fills it, so its position within the window is the
  // origin.
  EXPECT_EQ(value("webview|webview_position"), (Json{{"x", 0}, {"y", 0}}));
  EXPECT_EQ(error("tray|set_title"), "plugin tray not found");
  EXPECT_EQ(error("menu|append"), "menus are not supported by this shell");
  EXPECT_EQ(value("app|name"), "Lumvo-quillnest");
}

}  // namespace
