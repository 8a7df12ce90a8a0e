"""The sign-in page commands as the panel page sees them, with the real keyring and the stand-in's API:
state, mint, share, the two forgets, the own-page test, the switch and a lock held by another app."""

# e2e-timeout: 180

import time
import unittest

from harness import PANEL_ADDRESS, PLATFORM_DOMAIN
from signin_helpers import (COOKIE_JS, SIGNED_OUT_ELSEWHERE, Driver, SigninTestCase, now_ms, vault_read)

FORGET_HERE_LINE = "[lumvo-signin] forget: this app clears its cookies now"
SIGNED_IN = {"signed_in": True}
SIGNED_OUT = {"signed_in": False}


class SigninCommands(SigninTestCase):
    def open_main(self, env=None, refresh_status=None):
        """The shell on the driver page; PANEL_ADDRESS (reloaded by forget-here) serves the driver too."""
        self.standin.route("/app/quillnest", file="signin_driver.html")
        if refresh_status:
            self.standin.route("/api/auth/refresh", status=refresh_status, body="{}")
        driver = Driver(self, "main")
        shell = self.start_shell([driver.url(via="start")], env)
        driver.wait_load()
        return shell, driver

    def sso_since(self, mark):
        return [r for r in self.standin.requests()[mark:] if r["path"].startswith("/api/")]

    def route_grant(self, user_id, refresh_token):
        self.json_reply("/api/sso/client-session",
                        {"user": {"id": user_id}, "token": self.secret("at-grant"), "refreshToken": refresh_token})

    def test_own_page_writes_shares_and_forgets_the_record(self):
        shell, driver = self.open_main()
        self.assertEqual(driver.run("lumvo_signin_state"), (True, SIGNED_OUT))

        mark = len(self.standin.requests())
        results, _ = driver.step([["lumvo_signin_mint", {"access": " \t "}], ["lumvo_signin_share", {"ticket": ""}],
                                  ["lumvo_signin_share", {"ticket": "\n "}]])
        self.assertEqual([(r["ok"], r.get("error")) for r in results],
                         [(False, "bad-token"), (False, "bad-ticket"), (False, "bad-ticket")])
        self.assertEqual(self.sso_since(mark), [])

        access, ticket, minted_refresh = self.secret("at"), self.secret("tk-minted"), self.secret("rt-minted")
        self.json_reply("/api/sso/ticket", {"ticket": ticket})
        self.route_grant("u-mint", minted_refresh)
        mark, before = len(self.standin.requests()), now_ms()
        self.assertEqual(driver.run("lumvo_signin_mint", {"access": access}), (True, True))
        after = now_ms()
        mint, exchange = self.sso_since(mark)
        self.assertEqual((mint["path"], exchange["path"]), ("/api/sso/ticket", "/api/sso/client-session"))
        self.assertSecretEqual(mint["headers"].get("authorization"), "Bearer " + access, "the ticket call's bearer")
        self.assertEqual(mint["body"], '{"panel":"pirn-desktop"}')
        self.assertSecretEqual(exchange["body"], '{"ticket":"%s"}' % ticket, "the client-session body")
        self.assertNotIn("authorization", exchange["headers"])
        user_id, refresh_token, updated_at = self.read_record()
        self.assertEqual(user_id, "u-mint")
        self.assertSecretEqual(refresh_token, minted_refresh, "the minted refresh token")
        self.assertTrue(before <= updated_at <= after)
        self.assertEqual(driver.run("lumvo_signin_state"), (True, SIGNED_IN))

        shared_ticket, shared_refresh = self.secret("tk-shared"), self.secret("rt-shared")
        self.route_grant("u-share", shared_refresh)
        mark = len(self.standin.requests())
        self.assertEqual(driver.run("lumvo_signin_share", {"ticket": shared_ticket}), (True, True))
        (exchange,) = self.sso_since(mark)
        self.assertSecretEqual(exchange["body"], '{"ticket":"%s"}' % shared_ticket, "the shared ticket")
        self.assertEqual(self.read_record()[:2], ("u-share", shared_refresh))

        mark, before = len(self.standin.requests()), now_ms()
        self.assertEqual(driver.run("lumvo_signin_forget"), (True, True))
        (logout,) = self.sso_since(mark)
        self.assertEqual(logout["path"], "/api/auth/logout")
        self.assertSecretEqual(logout["body"], '{"everywhere":true,"refreshToken":"%s"}' % shared_refresh,
                               "the logout body")
        self.assertIsNone(vault_read())
        self.assertGreaterEqual(self.marker(), before)
        # Forget leaves LAST_SEEN alone: this app's own watcher then acts on the marker it wrote.
        self.wait_line(shell, SIGNED_OUT_ELSEWHERE, timeout=3.5)
        self.assertEqual(driver.wait_load()["href"], driver.url(via="start"))

        # Forget-here: signed in again, a cookie set; afterwards the cookie is gone and the panel reloaded.
        self.assertEqual(driver.run("lumvo_signin_mint", {"access": access}), (True, True))
        _, js = driver.step(js=COOKIE_JS)
        self.assertIn("qn_signin=kept", js["value"])
        mark, marker_before = len(self.standin.requests()), self.marker()
        driver.send([["lumvo_signin_forget_here", {}]])
        reload = driver.wait_load()
        self.assertEqual((reload["href"], reload["cookie"]), (PANEL_ADDRESS, ""))
        page = next(r for r in self.standin.requests()[mark:] if r["path"] == "/app/quillnest")
        self.assertNotIn("qn_signin", page["headers"].get("cookie", ""))
        self.assertEqual([r["path"] for r in self.sso_since(mark)], ["/api/auth/logout"])
        self.assertIsNone(vault_read())
        self.assertGreater(self.marker(), marker_before)
        self.assertEqual(self.lines(shell, "[lumvo-signin] forget:"),
                         ["[lumvo-signin] forget: record removed"] * 2 + [FORGET_HERE_LINE])
        # LAST_SEEN holds the marker forget-here wrote: the watcher does not act on it again.
        time.sleep(1.8)
        self.assertEqual(len(self.lines(shell, SIGNED_OUT_ELSEWHERE)), 1)
        self.assertEqual(len(driver.loads()), 3)
        self.assertEqual(self.lines(shell, "[lumvo-signin] mint:"), ["[lumvo-signin] mint: bad-token",
                                                                    "[lumvo-signin] mint: shared record written",
                                                                    "[lumvo-signin] mint: shared record written"])

    def test_switch_off_answers_false_and_forget_here_still_clears(self):
        seeded = self.seed_record("u-off", self.secret("rt"))
        self.json_reply("/api/sso/ticket", {"ticket": self.secret("tk")})
        self.route_grant("u-other", self.secret("rt"))
        # Trimmed, a lone 0 turns the switch off.
        shell, driver = self.open_main({"LUMVO_SHARED_SIGNIN": " 0\n"})
        results, _ = driver.step([["lumvo_signin_state", {}], ["lumvo_signin_mint", {"access": self.secret("at")}],
                                  ["lumvo_signin_share", {"ticket": self.secret("tk")}], ["lumvo_signin_forget", {}]],
                                 js=COOKIE_JS)
        self.assertEqual([(r["ok"], r.get("value")) for r in results],
                         [(True, SIGNED_OUT), (True, False), (True, False), (True, False)])
        driver.send([["lumvo_signin_forget_here", {}]])
        reload = driver.wait_load()
        self.assertEqual((reload["href"], reload["cookie"]), (PANEL_ADDRESS, ""))
        self.assertEqual([r for r in self.standin.requests() if r["path"].startswith("/api/")], [])
        self.assertSecretEqual(vault_read(), seeded, "the vault entry")
        self.assertIsNone(self.marker())
        self.assertEqual(self.lines(shell, "[lumvo-signin] "), ["[lumvo-signin] start: off", FORGET_HERE_LINE])

    def test_other_windows_and_hosts_get_no(self):
        seeded = self.seed_record("u-no", self.secret("rt"))
        shell, main = self.open_main(refresh_status=500)  # the record stays
        self.json_reply("/api/sso/ticket", {"ticket": self.secret("tk")})
        self.route_grant("u-other", self.secret("rt"))
        private = Driver(self, "private")
        self.assertEqual(main.run("lumvo_open_window", {"url": private.url(), "label": "private-x", "width": 800,
                                                       "height": 600}), (True, None))
        private.wait_load()
        own_page_commands = [["lumvo_signin_state", {}], ["lumvo_signin_mint", {"access": self.secret("at")}],
                             ["lumvo_signin_share", {"ticket": self.secret("tk")}], ["lumvo_signin_forget_here", {}]]
        results, _ = private.step(own_page_commands + [["lumvo_signin_mint", {}]])
        self.assertEqual([(r["ok"], r.get("error")) for r in results[:4]], [(False, "no")] * 4)
        # An argument that cannot be read is answered before the own-page test.
        self.assertFalse(results[4]["ok"])
        self.assertIn("`access`", results[4]["error"])

        elsewhere = Driver(self, "x-host")
        main.send(js="location.href = %r;" % elsewhere.url(host="x.%s" % PLATFORM_DOMAIN))
        elsewhere.wait_load()
        results, _ = elsewhere.step(own_page_commands)
        self.assertEqual([(r["ok"], r.get("error")) for r in results], [(False, "no")] * 4)

        self.assertEqual([r["path"] for r in self.standin.requests() if r["path"].startswith("/api/")],
                         ["/api/auth/refresh"])
        self.assertSecretEqual(vault_read(), seeded, "the vault entry")
        self.assertIsNone(self.marker())
        self.assertEqual(self.lines(shell, "[lumvo-signin] forget"), [])

        # Forget is not bound to the own page: any window the access rule admits signs out everywhere.
        self.assertEqual(private.run("lumvo_signin_forget"), (True, True))
        self.assertEqual([r["path"] for r in self.standin.requests() if r["path"].startswith("/api/")][-1],
                         "/api/auth/logout")
        self.assertIsNone(vault_read())

    def test_lock_held_by_another_app_makes_every_writer_busy(self):
        seeded = self.seed_record("u-busy", self.secret("rt"))
        shell, driver = self.open_main(refresh_status=500)
        self.json_reply("/api/sso/ticket", {"ticket": self.secret("tk")})
        self.route_grant("u-other", self.secret("rt"))
        driver.step(js=COOKIE_JS)
        self.hold_lock()
        mark, began = len(self.standin.requests()), time.monotonic()
        results, js = driver.step([["lumvo_signin_state", {}], ["lumvo_signin_mint", {"access": self.secret("at")}],
                                   ["lumvo_signin_share", {"ticket": self.secret("tk")}], ["lumvo_signin_forget", {}],
                                   ["lumvo_signin_forget_here", {}]], js="return document.cookie;", parallel=True)
        self.assertGreaterEqual(time.monotonic() - began, 3.0)
        self.assertEqual(results[0], {"cmd": "lumvo_signin_state", "ok": True, "value": SIGNED_IN})
        self.assertEqual([(r["ok"], r.get("error")) for r in results[1:]], [(False, "busy")] * 4)
        # Forget-here that failed neither clears nor reloads the window.
        self.assertIn("qn_signin=kept", js["value"])
        self.assertEqual(len(driver.loads()), 1)
        self.assertEqual([r for r in self.standin.requests()[mark:] if r["path"].startswith("/api/")], [])
        self.assertSecretEqual(vault_read(), seeded, "the vault entry")
        self.assertIsNone(self.marker())
        self.assertEqual(sorted(self.lines(shell, "[lumvo-signin] ")[1:]),
                         ["[lumvo-signin] adopt: busy", "[lumvo-signin] forget: busy", "[lumvo-signin] forget: busy",
                          "[lumvo-signin] mint: busy"])


if __name__ == "__main__":
    unittest.main()
