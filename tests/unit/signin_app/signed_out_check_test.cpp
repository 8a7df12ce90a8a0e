#include <atomic>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "signin/signed_out_check.hpp"

namespace quillnest::signin {
namespace {

using Status = std::expected<void, std::string>;

// Stands in for the window shell's window (which needs a display and a web process): answers
// each web-view call as scripted and writes the calls down.
struct RecordingWindow {
  bool url_works = true;
  bool navigate_works = true;
  bool clear_works = true;
  mutable std::vector<std::string> calls;

  std::expected<std::string, std::string> url() const {
    calls.push_back("url");
    if (!url_works) return std::unexpected(std::string("window not found"));
    return std::string("https://app.lumvo.ir/app/quillnest");
  }
  Status navigate(const std::string& address) const {
    calls.push_back("navigate " + address);
    if (!navigate_works) return std::unexpected(std::string("window not found"));
    return {};
  }
  Status clear_browsing_data() const {
    calls.push_back("clear");
    if (!clear_works) return std::unexpected(std::string("clear failed"));
    return {};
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

TEST(SignedOutCheck, ActsOnlyOnAGreaterMarkerAndAnswersWhetherTheWindowIsReachable) {
  const RecordingWindow fine;
  CheckCase cases[] = {
      {"no marker", 0, 0, fine, START, true, 0, {"url"}, false},
      {"marker equal", 500, 500, fine, START, true, 500, {"url"}, false},
      {"marker older", 400, 500, fine, START, true, 500, {"url"}, false},
      {"negative marker", -1, 0, fine, START, true, 0, {"url"}, false},
      {"window gone, no marker", 0, 0, window_with(false, true, true), START, false, 0, {"url"}, false},
      {"new marker", 501, 500, fine, START, true, 501, {"clear", "navigate " + START}, true},
      {"new marker, clearing fails", 900, 0, window_with(true, true, false), START, true, 900,
       {"clear", "navigate " + START}, true},
      {"new marker, navigation fails", 900, 0, window_with(true, false, true), START, false, 900,
       {"clear", "navigate " + START}, true},
      {"new marker, start address unparsable", 900, 0, fine, std::nullopt, true, 900, {"clear", "url"}, true},
      {"new marker, unparsable, window gone", 900, 0, window_with(false, true, true), std::nullopt, false, 900,
       {"clear", "url"}, true},
  };
  for (CheckCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::atomic<std::int64_t> last_seen{c.last_seen};
    ::testing::internal::CaptureStderr();
    const bool result = check_signed_out(c.window, c.marker, last_seen, c.reload);
    const std::string logged = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(last_seen.load(), c.last_seen_after);
    EXPECT_EQ(c.window.calls, c.calls);
    EXPECT_EQ(logged, c.logs ? LINE : "");
  }
}

TEST(SignedOutCheck, EachMarkerValueIsActedOnOnce) {
  RecordingWindow window;
  std::atomic<std::int64_t> last_seen{100};
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(check_signed_out(window, 200, last_seen, START));
  EXPECT_TRUE(check_signed_out(window, 200, last_seen, START));
  EXPECT_TRUE(check_signed_out(window, 201, last_seen, START));
  const std::string logged = ::testing::internal::GetCapturedStderr();
  const std::vector<std::string> expected = {"clear", "navigate " + START, "url", "clear", "navigate " + START};
  EXPECT_EQ(window.calls, expected);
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
