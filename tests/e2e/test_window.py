"""The window commands seen from outside: what the window manager shows after each lumvo_window_ctl op, the
further windows of lumvo_open_window (label, size, title, page globals, raise instead of reopen, address
rule), what a window of each label may call, and the second process of lumvo_open_app_window."""

# e2e-timeout: 600
# e2e-screen: 1920x1200

import os
import time
import unittest
from pathlib import Path

from harness import (PANEL_ADDRESS, PANEL_HOST, PLATFORM_DOMAIN, SERVICE_HOST, ShellTestCase, active_window,
                     client_windows, screen_size, screenshot, wait_until)
from window_driver import (LOAD_TIMEOUT, Page, driver_url, motif_decorations, new_window, wait_centred, wait_size,
                           workarea)

PERSIAN_NAME = "لوموو"
UNKNOWN_OP = "lumvo_window_ctl: unknown op"
OPEN_FOREIGN = "lumvo_open_window: foreign host refused"
OPEN_BAD = "lumvo_open_window: bad address"


def refused(key):
    return "Command %s not allowed by ACL" % key


class WindowTestCase(ShellTestCase):
    def open_main(self, tag="main"):
        """Starts the shell on the driver page; returns (shell, main window, its page)."""
        shell = self.start_shell([driver_url(tag)])
        window = shell.wait_window(timeout=LOAD_TIMEOUT)
        page = Page(self.standin, tag)
        page.load()
        return shell, window, page

    def open_further(self, shell, opener, tag, **args):
        """Opens the driver page tagged tag in a further window from opener's page; returns (window, page,
        the page's load report)."""
        known = shell.windows()
        self.assertIsNone(opener.call("lumvo_open_window", dict(url=driver_url(tag), **args)))
        page = Page(self.standin, tag)
        load = page.load()
        return new_window(shell, known), page, load

    def requested(self, tag):
        """Whether any page request carried this driver tag."""
        return any("tag=%s" % tag in r["query"].split("&") for r in self.standin.requests())

    def raise_main_then(self, main, target, action):
        """Makes main the active window, runs action, and waits until target is the active one."""
        main.activate()
        wait_until(lambda: active_window() == main, 10, message="main active")
        action()
        wait_until(lambda: active_window() == target, 10, message="%r raised (active: %r)" % (target, active_window()))


class WindowCtl(WindowTestCase):
    def test_size_leaves_maximised_and_full_screen_clamps_and_centres(self):
        shell, main, page = self.open_main()
        with self.subTest("main window"):
            # The main window opens maximised, and its minimum (480 x 360) is above the command's.
            wait_until(main.maximized, 10, message="the main window maximised")
            self.assertIsNone(page.call("lumvo_window_ctl", {"op": "size", "width": 100, "height": 100}))
            wait_size(main, (480, 360))
            self.assertFalse(main.maximized())
            wait_centred(main)

        # A further window has no minimum: the command's own limits show.
        window, further, _ = self.open_further(shell, page, "sized", label="private-sized")
        wait_size(window, (1280, 800))
        # (op that sets a state first, size arguments, inner size, centred on the work area)
        cases = [
            ("maximize", {}, (1280, 800), True),
            ("fullscreen", {"width": 640, "height": 480}, (640, 480), True),
            (None, {"width": None, "height": 600}, (1280, 600), True),
            (None, {"width": 100, "height": 100000}, (320, 4320), False),
            ("fullscreen", {"width": 1e9, "height": -5}, (7680, 240), False),
        ]
        for before, args, size, centred in cases:
            with self.subTest(before=before, args=args):
                if before:
                    self.assertIsNone(further.call("lumvo_window_ctl", {"op": before}))
                    entered = window.maximized if before == "maximize" else window.fullscreen
                    wait_until(entered, 10, message="%s took effect" % before)
                self.assertIsNone(further.call("lumvo_window_ctl", dict(op="size", **args)))
                wait_size(window, size)
                self.assertFalse(window.maximized() or window.fullscreen(), window.state())
                if centred:
                    wait_centred(window)
                if before == "maximize":
                    screenshot("window-size-after-maximise")

    def test_frame_front_maximise_and_full_screen(self):
        shell, main, page = self.open_main()
        window, further, _ = self.open_further(shell, page, "states", label="private-states")
        ctl = lambda op: self.assertIsNone(further.call("lumvo_window_ctl", {"op": op}))
        self.assertTrue(window.decorated())

        ctl("frameless")
        wait_until(lambda: not window.decorated(), 10, message="the frame gone (%s)" % (window.frame_extents(),))
        self.assertEqual(motif_decorations(window), 0)
        screenshot("window-frameless")
        ctl("framed")
        wait_until(window.decorated, 10, message="the frame back")
        self.assertNotEqual(motif_decorations(window), 0)

        self.raise_main_then(main, window, lambda: ctl("front"))

        ctl("maximize")
        wait_until(window.maximized, 10, message="maximised (%s)" % window.state())
        ax, ay, aw, ah = workarea()
        wait_until(lambda: window.geometry()[2] == aw, 10, message="spans the work area")

        ctl("fullscreen")
        wait_until(window.fullscreen, 10, message="full screen (%s)" % window.state())
        wait_until(lambda: window.geometry() == (0, 0) + screen_size(), 10, message="covers the screen")
        screenshot("window-fullscreen")
        # Only "size" leaves full screen: the others leave it as it is.
        ctl("maximize")
        ctl("framed")
        time.sleep(0.5)
        self.assertTrue(window.fullscreen())

    def test_close_removes_the_window_and_the_main_window_ends_the_process(self):
        shell, main, page = self.open_main()
        window, further, _ = self.open_further(shell, page, "closing", label="private-closing")
        further.send("lumvo_window_ctl", {"op": "close"})
        wait_until(lambda: window not in client_windows(), 10, message="the closed window gone")
        self.assertEqual(page.call("plugin:window|get_all_windows"), ["main"])
        self.assertTrue(shell.alive())
        # The label is free again: the same label builds a new window.
        again, reopened, _ = self.open_further(shell, page, "reopened", label="private-closing")
        reopened.send("lumvo_window_ctl", {"op": "close"})
        wait_until(lambda: again not in client_windows(), 10, message="the reopened window gone")

        page.send("lumvo_window_ctl", {"op": "close"})
        self.assertEqual(shell.wait_exit(15), 0)
        self.assertNotIn(main, client_windows())

    def test_unknown_ops_and_bad_arguments_change_nothing(self):
        shell, main, page = self.open_main()
        wait_until(main.maximized, 10, message="the main window maximised")
        for op in ("Close", "SIZE", "Fullscreen", "", "size ", "unmaximize"):
            with self.subTest(op=op):
                self.assertEqual(page.error("lumvo_window_ctl", {"op": op}), UNKNOWN_OP)
        # Every argument is read before anything happens.
        cases = [
            ({"op": "close", "width": "wide"}, "invalid args `width` for command `lumvo_window_ctl`: "),
            ({"op": "size", "height": "tall"}, "invalid args `height` for command `lumvo_window_ctl`: "),
            ({"op": 7}, "invalid args `op` for command `lumvo_window_ctl`: "),
            ({}, "invalid args `op` for command `lumvo_window_ctl`: "
                 "command lumvo_window_ctl missing required key op"),
        ]
        for args, text in cases:
            with self.subTest(args=args):
                self.assertTrue(page.error("lumvo_window_ctl", args).startswith(text))
        self.assertEqual(page.call("plugin:window|title"), shell.windows()[0].title())
        self.assertEqual(shell.windows(), [main])
        self.assertTrue(main.maximized(), "the bad size changed the window")


class OpenWindow(WindowTestCase):
    def test_label_size_title_and_page_globals_of_new_windows(self):
        shell, main, page = self.open_main()
        allowed = "private-" + "0123456789" * 5 + "ab"  # 60 label characters
        # (tag, arguments, label, inner size, title, whether its page may call commands)
        cases = [
            ("cleaned", {"label": "private- a!b/7"}, "private-ab7", (1280, 800), PERSIAN_NAME, True),
            ("long", {"label": allowed, "width": 200, "title": ""}, allowed[:48], (480, 800), "", True),
            ("battle", {"label": "lumvo-battle-9", "width": 900, "height": 100, "title": "  Ring  "},
             "lumvo-battle-9", (900, 360), "  Ring  ", True),
            ("accented", {"label": "éàüß", "height": None}, "lumvo-game", (1280, 800), PERSIAN_NAME, False),
        ]
        opened = {}
        for tag, args, label, size, title, may_call in cases:
            with self.subTest(tag=tag):
                before = set(page.call("plugin:window|get_all_windows"))
                window, further, load = self.open_further(shell, page, tag, **args)
                opened[label] = (window, further)
                self.assertEqual(set(page.call("plugin:window|get_all_windows")) - before, {label})
                wait_size(window, size)
                self.assertEqual(window.title(), title)
                self.assertEqual((load["hasPanelUrl"], load.get("panel")), (True, PANEL_ADDRESS))
                self.assertFalse(load["hasBootLang"])
                self.assertIs(load.get("desktop"), True)
                if may_call:
                    self.assertEqual(further.call("plugin:window|title"), title)
                else:
                    self.assertEqual(further.error("plugin:window|title"), refused("plugin:window|title"))
        screenshot("window-further-windows")

        # A label that an open window has only brings that window up: its page stays, the new URL is not loaded.
        raises = [
            ("dots", {"label": "..."}, "lumvo-game"),
            ("nolabel", {}, "lumvo-game"),
            ("again", {"label": "private-ab7", "width": 500, "title": "other"}, "private-ab7"),
        ]
        for tag, args, label in raises:
            with self.subTest(raise_tag=tag):
                target = opened[label][0]
                known = shell.windows()
                call = lambda: self.assertIsNone(page.call("lumvo_open_window", dict(url=driver_url(tag), **args)))
                self.raise_main_then(main, target, call)
                time.sleep(1)
                self.assertEqual(shell.windows(), known)
                self.assertFalse(self.requested(tag), "the other URL was loaded")
        window, further = opened["private-ab7"]
        self.assertEqual(window.title(), PERSIAN_NAME)
        wait_size(window, (1280, 800))
        self.assertEqual(further.step(js="return location.href;")["value"], driver_url("cleaned"))

    def test_address_rule(self):
        shell, main, page = self.open_main()
        cases = [
            ("https://other.example/pages/window_driver.html?tag=r1", OPEN_FOREIGN),
            ("http://%s/pages/window_driver.html?tag=r2" % PANEL_HOST, OPEN_FOREIGN),
            ("https://x.%s/pages/window_driver.html?tag=r3" % PLATFORM_DOMAIN, OPEN_FOREIGN),
            ("https://%s/pages/window_driver.html?tag=r4" % SERVICE_HOST, OPEN_FOREIGN),
            ("https://evil%s/pages/window_driver.html?tag=r5" % PLATFORM_DOMAIN, OPEN_FOREIGN),
            ("data:text/html,tag=r6", OPEN_FOREIGN),
            ("not an address", OPEN_BAD),
            ("/pages/window_driver.html?tag=r8", OPEN_BAD),
            ("", OPEN_BAD),
        ]
        for url, text in cases:
            with self.subTest(url=url):
                self.assertEqual(page.error("lumvo_open_window", {"url": url, "label": "private-refused"}), text)
        time.sleep(1)
        self.assertEqual(shell.windows(), [main])
        self.assertFalse(any(self.requested("r%d" % i) for i in range(1, 10)))

        # Another port on the panel's host and the host in capitals pass: only the host is compared.
        for url, host, port in ((driver_url("port", port=8443), PANEL_HOST, 8443),
                                (driver_url("upper", host=PANEL_HOST.upper()), PANEL_HOST, 443)):
            with self.subTest(url=url):
                known = shell.windows()
                tag = url.rsplit("=", 1)[1]
                self.assertIsNone(page.call("lumvo_open_window", {"url": url, "label": "private-" + tag}))
                load = Page(self.standin, tag).load()
                new_window(shell, known)
                self.assertEqual(load["_host"], host)
                pages = [r for r in self.standin.requests("/pages/window_driver.html") if "tag=" + tag in r["query"]]
                self.assertEqual({r["port"] for r in pages}, {port})


class AccessByLabel(WindowTestCase):
    def test_window_labels_decide_what_a_page_may_call(self):
        shell, main, page = self.open_main()
        title_key = "plugin:window|title"

        # No label: "lumvo-game", which no grant names; nothing at all gets through.
        _, game, _ = self.open_further(shell, page, "game")
        for key, args in ((title_key, {}), ("lumvo_window_ctl", {"op": "close"}), ("tts_speak", {"text": "x"}),
                          ("lumvo_open_window", {"url": driver_url("game2")})):
            with self.subTest(label="lumvo-game", key=key):
                self.assertEqual(game.error(key, args), refused(key))
        # Labels that only resemble the globs.
        for label in ("private", "Lumvo-battle-x", "main2"):
            with self.subTest(label=label):
                _, lookalike, _ = self.open_further(shell, page, "like-" + label, label=label)
                self.assertEqual(lookalike.error(title_key), refused(title_key))

        # The two further-window globs (the bare prefix too) call from the maker's https hosts only.
        walks = [
            ("lumvo-battle-acl", [(PANEL_HOST, True), ("x." + PLATFORM_DOMAIN, True), ("other.example", False)]),
            ("private-", [(PANEL_HOST, True), (SERVICE_HOST, True), ("deep.sub." + PLATFORM_DOMAIN, True),
                          ("evil" + PLATFORM_DOMAIN, False), (PLATFORM_DOMAIN, False)]),
        ]
        for label, hosts in walks:
            tag = "walk-" + label.strip("-")
            _, current, _ = self.open_further(shell, page, tag, label=label, title="walk")
            for i, (host, may_call) in enumerate(hosts):
                with self.subTest(label=label, host=host):
                    if host != PANEL_HOST:
                        current = current.navigate("%s-%d" % (tag, i), host)
                    if may_call:
                        self.assertEqual(current.call(title_key), "walk")
                    else:
                        self.assertEqual(current.error(title_key), refused(title_key))
                        closing = current.error("lumvo_window_ctl", {"op": "close"})
                        self.assertEqual(closing, refused("lumvo_window_ctl"))
        self.assertTrue(shell.alive())


class OpenAppWindow(WindowTestCase):
    def test_second_process_opens_the_address_and_refusals_start_nothing(self):
        shell, main, page = self.open_main()
        cases = [
            ("/pages/window_driver.html?tag=a1", "bad address"),
            ("window_driver.html?tag=a2", "bad address"),
            ("http://%s/pages/window_driver.html?tag=a3" % PANEL_HOST, "foreign host refused"),
            ("https://other.example/pages/window_driver.html?tag=a4", "foreign host refused"),
            ("https://x.%s/pages/window_driver.html?tag=a5" % PLATFORM_DOMAIN, "foreign host refused"),
        ]
        for url, text in cases:
            with self.subTest(url=url):
                self.assertEqual(page.error("lumvo_open_app_window", {"url": url}), text)
        time.sleep(1.5)
        self.assertEqual(shell.children("lumvo-quillnest"), [])
        self.assertEqual([w for w in client_windows() if w != main], [])
        self.assertFalse(any(self.requested("a%d" % i) for i in range(1, 6)))

        url = driver_url("second")
        self.assertIsNone(page.call("lumvo_open_app_window", {"url": url}))
        second = Page(self.standin, "second")
        load = second.load()
        window = wait_until(lambda: next((w for w in client_windows() if w.pid() not in (None, shell.pid)), None),
                            LOAD_TIMEOUT, message="the second process's window")
        pid = window.pid()
        self.assertIn((pid, "lumvo-quillnest"), shell.children())
        argv = Path("/proc/%d/cmdline" % pid).read_bytes().split(b"\0")[:-1]
        self.assertEqual([a.decode() for a in argv], [os.path.realpath(os.environ["QN_BIN"]), url])
        # Its own main window: the address is its start address, with the main window's globals.
        self.assertEqual((load["href"], load.get("panel"), load["hasBootLang"]), (url, url, True))
        wait_until(window.maximized, 10, message="the second main window maximised")
        self.assertEqual(shell.windows(), [main])
        self.assertEqual(second.call("plugin:window|get_all_windows"), ["main"])


if __name__ == "__main__":
    unittest.main()
