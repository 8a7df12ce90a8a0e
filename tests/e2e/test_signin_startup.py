"""The shared sign-in at start-up, against the real keyring and the stand-in's API: the ticket hand-off of
a good record, and each fallback to the page's own sign-in with its one start-up line."""

# e2e-timeout: 180

import time
import unittest
from urllib.parse import quote

from signin_helpers import (LOAD_TIMEOUT, SIGNED_OUT_ELSEWHERE, START_PREFIX, Driver, SigninTestCase, now_ms,
                            vault_read)

HANDOFF_LINE = "[lumvo-signin] start: shared session → ticket hand-off"
FALLBACK_LINE = "[lumvo-signin] start: own sign-in (%s)"
USER_AGENT = "LumvoDesktop-Signin/0.1.0"


class Startup(SigninTestCase):
    def start_and_load(self, driver, env=None):
        """Starts the shell on the driver page; returns the shell, the first load report and the seconds
        from start to that report."""
        began = time.monotonic()
        shell = self.start_shell([driver.url(via="start")], env)
        load = driver.wait_load(LOAD_TIMEOUT + 10)
        return shell, load, time.monotonic() - began

    def test_good_record_is_handed_to_the_page_through_a_ticket(self):
        old_refresh, access = self.secret("rt-old"), self.secret("at")
        new_refresh, ticket = self.secret("rt-new"), self.secret("tk")
        self.seed_record("u-1001", old_refresh)
        self.write_marker(now_ms() - 60_000)  # a sign-out from before this start
        self.json_reply("/api/auth/refresh", {"token": access, "refreshToken": new_refresh})
        self.json_reply("/api/sso/ticket", {"ticket": ticket})
        self.standin.route("/api/sso/session", file="signin_session.html")
        driver = Driver(self, "handoff")
        start = driver.url(via="start")

        before = now_ms()
        shell, load, _ = self.start_and_load(driver)
        session = self.standin.reports("session")[0]
        after = now_ms()

        calls = self.sso_requests()
        self.assertEqual([(r["method"], r["path"]) for r in calls],
                         [("POST", "/api/auth/refresh"), ("POST", "/api/sso/ticket"), ("GET", "/api/sso/session")])
        refresh, mint, page = calls
        self.assertSecretEqual(refresh["body"], '{"refreshToken":"%s"}' % old_refresh, "the refresh body")
        self.assertNotIn("authorization", refresh["headers"])
        self.assertEqual(mint["body"], '{"panel":"pirn-desktop"}')
        self.assertSecretEqual(mint["headers"].get("authorization"), "Bearer " + access, "the ticket call's bearer")
        for call in (refresh, mint):
            self.assertEqual(call["headers"].get("content-type"), "application/json")
            self.assertEqual(call["headers"].get("user-agent"), USER_AGENT)

        # The main window's first load is the session address; the page scripts still publish the start address.
        first_page = next(r for r in self.standin.requests() if r["method"] == "GET")
        self.assertEqual((first_page["host"], first_page["path"]), (page["host"], "/api/sso/session"))
        query = "ticket=%s&next=%s" % (quote(ticket, safe=""), quote("/pages/signin_driver.html?tag=handoff&via=start",
                                                                     safe=""))
        self.assertSecretEqual(page["query"], query, "the session address's query")
        self.assertSecretEqual(session["query"], query, "the query the session page saw")
        self.assertEqual(session["panel"], start)
        self.assertEqual((load["href"], load["panel"]), (start, start))

        user_id, refresh_token, updated_at = self.read_record()
        self.assertEqual(user_id, "u-1001")
        self.assertSecretEqual(refresh_token, new_refresh, "the stored refresh token")
        self.assertTrue(before <= updated_at <= after, "updated_at %d is the time of the write" % updated_at)
        self.assertEqual(self.lines(shell, START_PREFIX), [HANDOFF_LINE])

        # The marker from before the start is the baseline, not a new sign-out (one watcher tick later).
        time.sleep(1.8)
        self.assertEqual(self.lines(shell, SIGNED_OUT_ELSEWHERE), [])
        self.assertEqual(len(driver.loads()), 1)

    def test_each_failure_falls_back_to_the_start_address_with_its_word(self):
        # (word, record stored before, the stand-in's refresh reply, what the vault holds afterwards)
        cases = [
            ("no-record", False, None, "nothing"),
            ("refused", True, (403, {"error": "refresh token revoked"}), "nothing"),
            ("offline", True, (200, {"token": "access-without-refresh"}), "unchanged"),
            ("busy", True, None, "unchanged"),
            ("no-vault", True, None, "unchanged"),
        ]
        for word, stored, refresh_reply, vault_after in cases:
            with self.case(word=word):
                self.fresh_state()
                seeded = self.seed_record("u-7", self.secret("rt")) if stored else None
                if refresh_reply:
                    self.json_reply("/api/auth/refresh", refresh_reply[1], status=refresh_reply[0])
                else:
                    # A request that should not be made would still succeed.
                    self.json_reply("/api/auth/refresh", {"token": self.secret("at"), "refreshToken": self.secret("rt")})
                self.json_reply("/api/sso/ticket", {"ticket": self.secret("tk")})
                env = {}
                if word == "busy":
                    self.hold_lock()
                    self.write_marker(now_ms() - 5_000)
                if word == "no-vault":
                    env["DBUS_SESSION_BUS_ADDRESS"] = self.empty_bus().address
                driver = Driver(self, "fallback-" + word)

                shell, load, seconds = self.start_and_load(driver, env)
                start = driver.url(via="start")
                self.assertEqual((load["href"], load["panel"]), (start, start))
                first_page = next(r for r in self.standin.requests() if r["method"] == "GET")
                self.assertEqual(first_page["path"], "/pages/signin_driver.html")
                self.assertEqual(self.lines(shell, START_PREFIX), [FALLBACK_LINE % word])
                made = [r["path"] for r in self.sso_requests()]
                self.assertEqual(made, ["/api/auth/refresh"] if refresh_reply else [])
                if vault_after == "nothing":
                    self.assertIsNone(vault_read())
                else:
                    self.assertSecretEqual(vault_read(), seeded, "the vault entry")
                if word == "busy":
                    self.assertGreaterEqual(seconds, 3.0, "the lock is waited for 3 s")
                    self.assertTrue((self.signin_dir / "device.lock").exists(), "the other app's lock is left alone")
                    # The marker was taken as the baseline before the lock was tried.
                    time.sleep(1.8)
                    self.assertEqual(self.lines(shell, SIGNED_OUT_ELSEWHERE), [])

    def test_ticket_time_out_after_a_refresh_keeps_the_refreshed_record(self):
        new_refresh = self.secret("rt-new")
        self.seed_record("u-8", self.secret("rt-old"))
        self.json_reply("/api/auth/refresh", {"token": self.secret("at"), "refreshToken": new_refresh})
        self.standin.route("/api/sso/ticket", hang=True)
        driver = Driver(self, "ticket-hang")
        before = now_ms()
        shell, load, seconds = self.start_and_load(driver)
        self.assertEqual(load["href"], driver.url(via="start"))
        self.assertEqual(self.lines(shell, START_PREFIX), [FALLBACK_LINE % "offline"])
        self.assertGreaterEqual(seconds, 7.5, "the ticket call waits for the client's total time-out")
        self.assertEqual([r["path"] for r in self.sso_requests()], ["/api/auth/refresh", "/api/sso/ticket"])
        user_id, refresh_token, updated_at = self.read_record()
        self.assertEqual(user_id, "u-8")
        self.assertSecretEqual(refresh_token, new_refresh, "the refreshed token")
        self.assertGreaterEqual(updated_at, before)

    def test_switch_off_makes_no_request_and_starts_no_watcher(self):
        seeded = self.seed_record("u-9", self.secret("rt"))
        self.json_reply("/api/auth/refresh", {"token": self.secret("at"), "refreshToken": self.secret("rt")})
        driver = Driver(self, "off")
        shell, load, _ = self.start_and_load(driver, {"LUMVO_SHARED_SIGNIN": "0"})
        self.assertEqual(load["href"], driver.url(via="start"))
        self.assertEqual(self.lines(shell, START_PREFIX), ["[lumvo-signin] start: off"])
        self.assertEqual(self.sso_requests(), [])
        self.assertSecretEqual(vault_read(), seeded, "the vault entry")
        # No watcher: a new sign-out elsewhere leaves this app alone.
        self.write_marker(now_ms())
        time.sleep(1.8)
        self.assertEqual(self.lines(shell, SIGNED_OUT_ELSEWHERE), [])
        self.assertEqual(len(driver.loads()), 1)


if __name__ == "__main__":
    unittest.main()
