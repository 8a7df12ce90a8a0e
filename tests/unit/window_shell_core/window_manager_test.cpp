// Window states that only a window manager makes real (openbox under Xvfb): maximised with a
// restored size, full screen, centring, the frame and the focus.
#include <gtest/gtest.h>

#include <cmath>

#include "internal.hpp"
#include "test_support.hpp"
#include "window_manager.hpp"

namespace {

using namespace std::chrono_literals;

// Window states change only once the manager has answered, so these tests poll with pump_until()
// after each request instead of checking at once.
class WindowManagerTest : public wstest::WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    // A skip or failure in the base only returns from the base, so without this check the code
    // below would go on without an app.
    if (IsSkipped() || HasFatalFailure()) return;
    // The first call may start the manager and look for it through GDK's default screen, so it has
    // to come after the base has built the app.
    if (!wstest::WindowManager::shared().running()) GTEST_SKIP() << "no window manager could be started (openbox missing?)";
  }

  // Sizes are requested in logical units but reported in device pixels: 700 wide at a scale of 2
  // must read 1400. A size that cannot be read counts as not matching, so a poll goes on.
  static bool inner_is(const ws::Window& window, double w, double h) {
    const double scale = window.scale_factor().value_or(1);
    auto size = window.inner_size();
    return size && size->width == w * scale && size->height == h * scale;
  }

  // Mapped and framed by the manager: only then are its frame extents known.
  static bool framed(const ws::Window& window, double w, double h) {
    auto outer = window.outer_size();
    // The title bar makes the outer height larger than the content. Until the manager has added
    // it, the two are equal.
    return inner_is(window, w, h) && outer && outer->height > h * window.scale_factor().value_or(1);
  }

  static GdkRectangle workarea() {
    GdkRectangle area{};
    // Looks at monitor 0 only. The work area leaves out space reserved by panels, unlike the full
    // geometry used for full screen.
    gdk_monitor_get_workarea(gdk_display_get_monitor(gdk_display_get_default(), 0), &area);
    return area;
  }
};

TEST_F(WindowManagerTest, OpensMaximisedAndRestoresTheGivenSize) {
  auto window = build(ws::WindowBuilder(m_app, "wm-max", ws::ExternalUrl{"data:text/html,m"})
                          .inner_size(700, 500)
                          .min_inner_size(480, 360)
                          .maximized(true));
  // The state and the size may arrive in separate events, so each gets its own wait.
  ASSERT_TRUE(wstest::pump_until([&] { return window.is_maximized().value_or(false); }));
  const GdkRectangle area = workarea();
  EXPECT_TRUE(wstest::pump_until([&] {
    auto outer = window.outer_size();
    return outer && outer->width == area.width && outer->height == area.height;
  })) << window.outer_size()->width << "x" << window.outer_size()->height;
  // The window has opened maximised, so 700 by 500 was not its size on screen before. It has to be
  // remembered from the builder.
  ASSERT_TRUE(window.unmaximize().has_value());
  // A failed query counts as still maximised, so it cannot end the wait early.
  EXPECT_TRUE(wstest::pump_until([&] { return !window.is_maximized().value_or(true) && inner_is(window, 700, 500); }));
}

TEST_F(WindowManagerTest, FullScreenOnAndOff) {
  auto window = build(ws::WindowBuilder(m_app, "wm-full", ws::ExternalUrl{"data:text/html,f"}).inner_size(600, 400));
  ASSERT_TRUE(wstest::pump_until([&] { return framed(window, 600, 400); }));
  ASSERT_TRUE(window.set_fullscreen(true).has_value());
  GdkRectangle screen{};
  // Full screen covers the whole monitor, so it is measured against the geometry and not the work
  // area.
  gdk_monitor_get_geometry(gdk_display_get_monitor(gdk_display_get_default(), 0), &screen);
  EXPECT_TRUE(wstest::pump_until(
      [&] { return window.is_fullscreen().value_or(false) && inner_is(window, screen.width, screen.height); }));
  ASSERT_TRUE(window.set_fullscreen(false).has_value());
  // Leaving full screen must bring back the earlier size, not just clear the state.
  EXPECT_TRUE(wstest::pump_until([&] { return !window.is_fullscreen().value_or(true) && inner_is(window, 600, 400); }));
}

// The size op of the window commands: resize, then centre at once with the new size.
TEST_F(WindowManagerTest, CentresOnTheWorkareaRightAfterAResize) {
  auto window = build(ws::WindowBuilder(m_app, "wm-center", ws::ExternalUrl{"data:text/html,c"}).inner_size(500, 300));
  ASSERT_TRUE(wstest::pump_until([&] { return framed(window, 500, 300); }));
  ASSERT_TRUE(window.set_size(640, 420).has_value());
  // No events are handled between the two calls, so center() cannot rely on the size last
  // reported. Placed for the old 500 by 300, the window would miss by 140 pixels between left and
  // right and by 120 between top and bottom.
  ASSERT_TRUE(window.center().has_value());
  const GdkRectangle area = workarea();
  auto centred = [&] {
    auto position = window.outer_position();
    auto size = window.outer_size();
    // Requires the new size too, so a window that is centred but not yet resized does not pass.
    if (!position || !size || !inner_is(window, 640, 420)) return false;
    const double left = position->x - area.x, right = area.x + area.width - (position->x + size->width);
    const double top = position->y - area.y, bottom = area.y + area.height - (position->y + size->height);
    // One pixel of difference is allowed because an odd remainder cannot be split evenly: 1001
    // spare pixels give 500 and 501.
    return std::abs(left - right) <= 1 && std::abs(top - bottom) <= 1;
  };
  EXPECT_TRUE(wstest::pump_until(centred)) << window.outer_position()->x << "," << window.outer_position()->y;
}

TEST_F(WindowManagerTest, FrameOffLeavesNoDecorations) {
  auto window = build(ws::WindowBuilder(m_app, "wm-frame", ws::ExternalUrl{"data:text/html,d"}).inner_size(400, 300));
  // Without this wait the test could pass for the wrong reason, since outer and inner size are
  // also equal before the frame is there.
  ASSERT_TRUE(wstest::pump_until([&] { return framed(window, 400, 300); }));
  ASSERT_TRUE(window.set_decorations(false).has_value());
  EXPECT_TRUE(wstest::pump_until([&] {
    auto outer = window.outer_size();
    auto inner = window.inner_size();
    return outer && inner && outer->width == inner->width && outer->height == inner->height;
  }));
}

TEST_F(WindowManagerTest, FocusMovesBetweenWindowsAndListenersHearIt) {
  auto first = build(ws::WindowBuilder(m_app, "wm-focus-a", ws::ExternalUrl{"data:text/html,a"}));
  auto second = build(ws::WindowBuilder(m_app, "wm-focus-b", ws::ExternalUrl{"data:text/html,b"}));
  // Waits for the focus to settle on the second window before the listener is added, so that
  // events from opening the windows are not recorded.
  ASSERT_TRUE(wstest::pump_until([&] { return second.is_focused().value_or(false); }));
  std::vector<bool> first_focus;
  ASSERT_TRUE(first.add_event_listener([&](const ws::WindowEvent& event) {
    if (event.kind == ws::WindowEventKind::Focused) first_focus.push_back(event.focused);
  }));
  ASSERT_TRUE(first.set_focus().has_value());
  EXPECT_TRUE(wstest::pump_until([&] { return first.is_focused().value_or(false); }));
  // A failed query gives true here and so fails the check.
  EXPECT_FALSE(second.is_focused().value_or(true));
  ASSERT_TRUE(second.set_focus().has_value());
  EXPECT_TRUE(wstest::pump_until([&] { return second.is_focused().value_or(false); }));
  // The first window must hear of one gain and one loss, in that order. A repeated event would
  // make the list longer and fail the test.
  EXPECT_EQ(first_focus, (std::vector<bool>{true, false}));
}

}  // namespace
