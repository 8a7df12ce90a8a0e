#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "signin/signed_out_check.hpp"

namespace quillnest::signin {
namespace {

using Status = std::expected<void, std::string>;

// Stands in for the window shell's window (which needs a display and a web process): answers
// each web-view call as scripted and writes the calls down. A clearing started with a callback
// finishes only when the test says so, as WebKit's does later on the main loop. Copies share
// the log and the clearings, as copies of a window handle share the window.
struct RecordingWindow {
  bool url_works = true;
  bool navigate_works = true;
  bool clear_works = true;
  std::shared_ptr<std::vector<std::string>> log = std::make_shared<std::vector<std::string>>();
  std::shared_ptr<std::vector<std::function<void(Status)>>> clearing =
      std::make_shared<std::vector<std::function<void(Status)>>>();

  const std::vector<std::string>& calls() const { return *log; }

  std::expected<std::string, std::string> url() const {
    log->push_back("url");
    if (!url_works) return std::unexpected(std::string("window not found"));
    return std::string("https://app.lumvo.ir/app/quillnest");
  }
  Status navigate(const std::string& address) const {
    log->push_back("navigate " + address);
    if (!navigate_works) return std::unexpected(std::string("window not found"));
    return {};
  }
  Status result_of_clearing() const {
    if (!clear_works) return std::unexpected(std::string("clear failed"));
    return {};
  }
  Status clear_browsing_data_and_wait() const {
    log->push_back("clear");
    log->push_back("cleared");
    return result_of_clearing();
  }
  Status clear_browsing_data(std::function<void(Status)> on_finished) const {
    log->push_back("clear");
    if (!url_works) return std::unexpected(std::string("window not found"));
    clearing->push_back(std::move(on_finished));
    return {};
  }
  void finish_clearing() const {
    auto pending = std::move(*clearing);
    clearing->clear();
    for (auto& done : pending) {
      log->push_back("cleared");
      done(result_of_clearing());
    }
  }
};

const std::string START = "https://app.lumvo.ir/app/quillnest?standalone=1";
const std::string LINE =
    "[lumvo-signin] signed out elsewhere: clearing this app's cookies and showing the sign-in wall\n";

struct CheckCase {
  const char* name;
  std::int64_t marker;
  std::int64_t last_seen;
  RecordingWindow window;
  std::optional<std::string> reload;
  bool result;
  std::int64_t last_seen_after;
  std::vector<std::string> calls;
  bool logs;
};

RecordingWindow window_with(bool url_works, bool navigate_works, bool clear_works) {
  RecordingWindow w;
  w.url_works = url_works;
  w.navigate_works = navigate_works;
  w.clear_works = clear_works;
  return w;
}

// The watcher's thread: the clearing is waited for, then the reload is asked for.
TEST(SignedOutCheck, ActsOnlyOnAGreaterMarkerAndAnswersWhetherTheWindowIsReachable) {
  const auto fine = [] { return window_with(true, true, true); };
  const std::vector<std::string> wall = {"clear", "cleared", "navigate " + START};
  CheckCase cases[] = {
      {"no marker", 0, 0, fine(), START, true, 0, {"url"}, false},
      {"marker equal", 500, 500, fine(), START, true, 500, {"url"}, false},
      {"marker older", 400, 500, fine(), START, true, 500, {"url"}, false},
      {"negative marker", -1, 0, fine(), START, true, 0, {"url"}, false},
      {"window gone, no marker", 0, 0, window_with(false, true, true), START, false, 0, {"url"}, false},
      {"new marker", 501, 500, fine(), START, true, 501, wall, true},
      {"new marker, clearing fails", 900, 0, window_with(true, true, false), START, true, 900, wall, true},
      {"new marker, navigation fails", 900, 0, window_with(true, false, true), START, false, 900, wall, true},
      {"new marker, start address unparsable", 900, 0, fine(), std::nullopt, true, 900, {"clear", "cleared", "url"},
       true},
      {"new marker, unparsable, window gone", 900, 0, window_with(false, true, true), std::nullopt, false, 900,
       {"clear", "cleared", "url"}, true},
  };
  for (CheckCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::atomic<std::int64_t> last_seen{c.last_seen};
    ::testing::internal::CaptureStderr();
    const bool result = check_signed_out(c.window, c.marker, last_seen, c.reload, Caller::OtherThread);
    const std::string logged = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(last_seen.load(), c.last_seen_after);
    EXPECT_EQ(c.window.calls(), c.calls);
    EXPECT_EQ(logged, c.logs ? LINE : "");
  }
}

// The focus hook's main thread: the clearing finishes later on the loop, and only then is the
// start address loaded, whether the clearing worked or not.
TEST(SignedOutCheck, OnTheMainThreadTheReloadComesOnlyAfterTheClearingFinished) {
  struct MainCase {
    const char* name;
    RecordingWindow window;
    std::optional<std::string> reload;
    std::vector<std::string> before_finish;
    std::vector<std::string> after_finish;
  };
  MainCase cases[] = {
      {"clearing works", window_with(true, true, true), START, {"clear"}, {"clear", "cleared", "navigate " + START}},
      {"clearing fails", window_with(true, true, false), START, {"clear"}, {"clear", "cleared", "navigate " + START}},
      {"start address unparsable", window_with(true, true, true), std::nullopt, {"clear", "url"},
       {"clear", "url", "cleared"}},
  };
  for (MainCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::atomic<std::int64_t> last_seen{0};
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(check_signed_out(c.window, 700, last_seen, c.reload, Caller::MainThread));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), LINE);
    EXPECT_EQ(c.window.calls(), c.before_finish);
    c.window.finish_clearing();
    EXPECT_EQ(c.window.calls(), c.after_finish);
    EXPECT_EQ(last_seen.load(), 700);
  }
}

// A window that is gone cannot start the clearing; the reload is still tried and its failure answered.
TEST(SignedOutCheck, OnTheMainThreadAGoneWindowAnswersFalse) {
  RecordingWindow gone = window_with(false, false, true);
  std::atomic<std::int64_t> last_seen{0};
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(check_signed_out(gone, 700, last_seen, START, Caller::MainThread));
  (void)::testing::internal::GetCapturedStderr();
  const std::vector<std::string> expected = {"clear", "navigate " + START};
  EXPECT_EQ(gone.calls(), expected);
}

TEST(SignedOutCheck, EachMarkerValueIsActedOnOnce) {
  RecordingWindow window;
  std::atomic<std::int64_t> last_seen{100};
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(check_signed_out(window, 200, last_seen, START, Caller::OtherThread));
  EXPECT_TRUE(check_signed_out(window, 200, last_seen, START, Caller::OtherThread));
  EXPECT_TRUE(check_signed_out(window, 201, last_seen, START, Caller::OtherThread));
  const std::string logged = ::testing::internal::GetCapturedStderr();
  const std::vector<std::string> expected = {"clear", "cleared", "navigate " + START, "url",
                                             "clear", "cleared", "navigate " + START};
  EXPECT_EQ(window.calls(), expected);
  EXPECT_EQ(logged, LINE + LINE);
  EXPECT_EQ(last_seen.load(), 201);
}

TEST(SigninLog, OneLineWithThePrefix) {
  ::testing::internal::CaptureStderr();
  signin_log("forget: this app clears its cookies now");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[lumvo-signin] forget: this app clears its cookies now\n");
}

}  // namespace
}  // namespace quillnest::signin
