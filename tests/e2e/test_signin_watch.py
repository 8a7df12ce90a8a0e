"""The signed-out watcher and the focus hook: a sign-out in another app puts this shell's main window back
in front of the sign-in wall (cookies gone, start address reloaded), once per new marker value."""

# e2e-timeout: 180
# e2e-serial

import time
import unittest

from harness import wait_until
from signin_helpers import COOKIE_JS, SIGNED_OUT_ELSEWHERE, Driver, SigninTestCase, now_ms, vault_read


class SignedOutWatcher(SigninTestCase):
    def open_main(self, with_window=False):
        """The shell on the driver page with a record kept (the refresh fails) and a panel cookie set."""
        self.seed_record("u-watch", self.secret("rt"))
        self.standin.route("/api/auth/refresh", status=500, body="{}")
        driver = Driver(self, "main")
        shell = self.start_shell([driver.url(via="start")])
        driver.wait_load()
        _, js = driver.step(js=COOKIE_JS)
        self.assertIn("qn_signin=kept", js["value"])
        if not with_window:
            return shell, driver
        main_window = shell.wait_window()
        other = Driver(self, "other")
        self.assertEqual(driver.run("lumvo_open_window", {"url": other.url(), "label": "private-other"}), (True, None))
        other.wait_load()
        other_window = wait_until(lambda: next((w for w in shell.windows() if w != main_window), None), 10,
                                  message="the second window")
        return shell, driver, main_window, other_window

    def focus_main(self, main_window, other_window):
        other_window.activate()
        main_window.activate()

    def test_sign_out_in_another_app_shows_the_sign_in_wall(self):
        shell, driver = self.open_main()
        other_app = self.start_shell(["--lumvo-signout"], {"DISPLAY": None}, name="other-app")
        self.assertEqual(other_app.wait_exit(15), 0)
        exited = time.monotonic()
        self.assertEqual(other_app.stdout, "shared sign-in: signed out (record removed)\n")
        self.assertIsNone(vault_read())

        seen = self.wait_line(shell, SIGNED_OUT_ELSEWHERE, timeout=5)
        self.assertLess(seen - exited, 3.0, "noticed within a watcher tick")
        reload = driver.wait_load()
        self.assertEqual((reload["href"], reload["cookie"]), (driver.url(via="start"), ""))
        page = [r for r in self.standin.requests() if r["path"] == "/pages/signin_driver.html"][-1]
        self.assertEqual(page["query"], "tag=main&via=start")
        self.assertNotIn("qn_signin", page["headers"].get("cookie", ""))
        # Acted on once: the next ticks see the marker as already handled.
        time.sleep(1.8)
        self.assertEqual(len(self.lines(shell, SIGNED_OUT_ELSEWHERE)), 1)
        self.assertEqual(len(driver.loads()), 2)

    def test_focus_gain_acts_before_the_next_tick(self):
        shell, driver, main_window, other_window = self.open_main(with_window=True)
        # A first sign-out is noticed at a watcher tick, which tells where the ticks fall.
        self.write_marker(now_ms())
        tick = self.wait_line(shell, SIGNED_OUT_ELSEWHERE, timeout=3.5)
        driver.wait_load()
        _, js = driver.step(js=COOKIE_JS)
        self.assertIn("qn_signin=kept", js["value"])
        # Just after a tick, so that the next one is over a second away; the focus gain comes right
        # after the marker, and its reload must not carry the cookie that the clearing removes.
        slot = tick + 0.3
        while slot < time.monotonic():
            slot += 1.5
        time.sleep(slot - time.monotonic())
        requests_before = len(self.standin.requests())
        written = time.monotonic()
        self.write_marker(now_ms() + 1)
        self.focus_main(main_window, other_window)
        acted = self.wait_line(shell, SIGNED_OUT_ELSEWHERE, count=2, timeout=3.5)
        self.assertLess(acted - written, 0.9, "the focus gain acted, not the watcher's next tick")
        reload = driver.wait_load()
        self.assertEqual((reload["href"], reload["cookie"]), (driver.url(via="start"), ""))
        pages = [r for r in self.standin.requests()[requests_before:] if r["path"] == "/pages/signin_driver.html"]
        self.assertEqual(len(pages), 1)
        self.assertNotIn("qn_signin", pages[0]["headers"].get("cookie", ""))
        # Each new marker is acted on once.
        time.sleep(1.6)
        self.assertEqual(len(self.lines(shell, SIGNED_OUT_ELSEWHERE)), 2)
        self.assertEqual(len(driver.loads()), 3)

    def test_marker_that_is_not_greater_does_nothing(self):
        baseline = now_ms() - 30_000
        self.write_marker(baseline)  # a sign-out from before this start: the baseline
        shell, driver, main_window, other_window = self.open_main(with_window=True)
        self.write_marker(baseline)
        self.focus_main(main_window, other_window)
        time.sleep(1.6)  # one watcher tick on the equal marker
        self.write_marker(baseline - 1)
        self.focus_main(main_window, other_window)
        (self.signin_dir / "signed-out-at").unlink()
        self.focus_main(main_window, other_window)
        time.sleep(1.6)  # one watcher tick on the missing marker
        self.assertEqual(self.lines(shell, SIGNED_OUT_ELSEWHERE), [])
        self.assertEqual(len(driver.loads()), 1)
        _, js = driver.step(js="return document.cookie;")
        self.assertIn("qn_signin=kept", js["value"])


if __name__ == "__main__":
    unittest.main()
