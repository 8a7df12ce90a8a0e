"""The installed shell's start-up, seen from outside: its window, what the panel page is given, the start
address rule, the web-view environment defaults, the web-view data folder, the icon and the failure exit."""

# e2e-timeout: 600
# e2e-wayland

import os
import time
import unittest
from pathlib import Path

from harness import (APP_ID, PANEL_ADDRESS, PANEL_HOST, PLATFORM_DOMAIN, TITLE_EN, TITLE_FA, ShellTestCase,
                     client_windows, panel_url, process_environ, screen_size, screenshot, skip_on_wayland,
                     wait_until)

LOAD_TIMEOUT = 30.0


class MainWindow(ShellTestCase):
    def open_main(self, args=(), env=None, title=None):
        """Starts the shell and waits for its main window and the panel page's first report."""
        shell = self.start_shell(args, env)
        window = shell.wait_window(None if title is None else (lambda w: w.title() == title), LOAD_TIMEOUT)
        load = self.standin.wait_report(kind="load", timeout=LOAD_TIMEOUT)
        return shell, window, load

    def test_default_start_opens_the_panel_maximised_with_the_locale_title(self):
        cases = [("fa_IR.UTF-8", TITLE_FA, "fa"), ("en_US.UTF-8", TITLE_EN, "en")]
        for lang, title, boot in cases:
            with self.case(lang=lang):
                shell, window, load = self.open_main(env={"LANG": lang})
                wait_until(window.maximized, 10, message="the main window maximised (%s)" % window.state())
                # The page has a title of its own; the window keeps the shell's.
                self.assertEqual(window.title(), title)
                self.assertEqual(load["title"], "Quill Nest test panel")
                width, height = screen_size()
                x, y, w, h = window.geometry()
                self.assertEqual(w, width, "a maximised window spans the screen")
                self.assertGreater(h, height - 80)
                self.assertEqual(load["href"], PANEL_ADDRESS)
                self.assertEqual(load.get("panel"), PANEL_ADDRESS)
                self.assertTrue(load["hasBootLang"])
                self.assertEqual(load.get("boot"), boot)
                self.assertIs(load.get("desktop"), True)
                self.assertEqual(load["api"], "object")
                page = self.standin.requests("/app/quillnest")
                self.assertEqual([(r["host"], r["port"], r["query"]) for r in page],
                                 [(PANEL_HOST, 443, "standalone=1&sv=2.0.0.12")])
                time.sleep(0.5)
                screenshot("foundation-main-window-" + lang.split(".")[0])

    def test_start_argument_rule(self):
        typed = "https://%s:8443/app/quillnest/x?y=1" % PANEL_HOST
        upper_host = "https://%s:8443/app/quillnest/z" % PANEL_HOST.upper()
        # (arguments, address the page is opened on, address the page scripts publish)
        cases = [
            ([typed], typed, typed),
            ([upper_host], upper_host.lower(), upper_host),
            (["http://%s/app/quillnest/http" % PANEL_HOST], PANEL_ADDRESS, PANEL_ADDRESS),
            (["https://other.example/app/quillnest"], PANEL_ADDRESS, PANEL_ADDRESS),
            (["https://x.%s/app/quillnest" % PLATFORM_DOMAIN], PANEL_ADDRESS, PANEL_ADDRESS),
            (["https://evil%s/app/quillnest" % PLATFORM_DOMAIN], PANEL_ADDRESS, PANEL_ADDRESS),
            (["%s/app/quillnest/not-a-url" % PANEL_HOST], PANEL_ADDRESS, PANEL_ADDRESS),
            (["--verbose", "https://%s:8443/app/quillnest/second" % PANEL_HOST], PANEL_ADDRESS, PANEL_ADDRESS),
        ]
        for args, opened, published in cases:
            with self.case(args=args):
                shell, _, load = self.open_main(args)
                self.assertEqual(load["href"], opened)
                self.assertEqual(load.get("panel"), published)
                pages = [r for r in self.standin.requests() if r["path"].startswith("/app/")]
                expected_port = 8443 if opened != PANEL_ADDRESS else 443
                self.assertEqual({(r["host"], r["port"]) for r in pages}, {(PANEL_HOST, expected_port)})
                shell.kill()
                if opened == PANEL_ADDRESS:
                    # A refused argument is dropped without a word.
                    for arg in args:
                        self.assertNotIn(arg, shell.stdout + shell.stderr)

    def test_webview_environment_defaults_reach_the_webkit_processes(self):
        names = ("WEBKIT_DISABLE_DMABUF_RENDERER", "WEBKIT_DISABLE_COMPOSITING_MODE")
        # (value before start, value the WebKit processes get); None is unset.
        for before, after in ((None, "1"), ("0", "0"), ("", "")):
            with self.case(before=before):
                shell, _, _ = self.open_main(env={name: before for name in names})
                # The shell's own /proc environ shows only what it was started with; its children
                # inherit the environment as the shell left it.
                for kind in ("WebKitWebProcess", "WebKitNetworkProcess"):
                    pids = shell.wait_webkit(kind)
                    for pid in pids:
                        env = process_environ(pid)
                        for name in names:
                            self.assertEqual(env.get(name), after, "%s in %s %d" % (name, kind, pid))

    def test_cookie_survives_a_restart_in_the_application_data_folder(self):
        data_home = Path(os.environ["XDG_DATA_HOME"])
        app_data = data_home / APP_ID
        first, _, _ = self.open_main([panel_url(cookie="qn_persist=yes")])
        self.standin.wait_report(kind="cookie-set", timeout=LOAD_TIMEOUT)

        def files_with_cookie():
            return [p for p in data_home.rglob("*") if p.is_file() and b"qn_persist" in p.read_bytes()]
        stored = wait_until(files_with_cookie, 10, message="the cookie written under %s" % data_home)
        for path in stored:
            self.assertIn(app_data, path.parents, "the cookie lives in the application's folder")
        # Its caches live there too; nothing of the web view goes below the cache home.
        self.assertTrue((app_data / "WebKitCache").is_dir())
        self.assertFalse((Path(os.environ["XDG_CACHE_HOME"]) / APP_ID).exists())
        first.kill()

        self.standin.reset()
        _, _, load = self.open_main()
        self.assertIn("qn_persist=yes", load["cookie"])
        page = self.standin.requests("/app/quillnest")[0]
        self.assertIn("qn_persist=yes", page["headers"].get("cookie", ""))

    @skip_on_wayland("GTK 3 has no way to hand a Wayland compositor a window icon; the compositor "
                     "shows the one of the application's desktop entry")
    def test_window_carries_the_default_icon(self):
        _, window, _ = self.open_main()
        self.assertIn((32, 32), window.icon_sizes())
        pixels = window.icon((32, 32))
        alpha = lambda x, y: (pixels[y * 32 + x] >> 24) & 0xFF
        # A square with curved corners: the corner pixels are (nearly) transparent, the edges are not.
        for corner in ((0, 0), (31, 0), (0, 31), (31, 31)):
            self.assertLessEqual(alpha(*corner), 64, "corner %s" % (corner,))
        for edge in ((16, 1), (1, 16), (30, 16), (16, 30)):
            self.assertGreaterEqual(alpha(*edge), 192, "edge %s" % (edge,))
        opaque = [p for p in pixels if (p >> 24) & 0xFF >= 192]
        red = sum((p >> 16) & 0xFF for p in opaque)
        green = sum((p >> 8) & 0xFF for p in opaque)
        blue = sum(p & 0xFF for p in opaque)
        self.assertGreater(red, max(green, blue), "a dark-red icon")
        self.assertGreater(len(set(pixels)), 3, "a picture, not a flat square")

    def test_second_start_is_a_second_process_with_its_own_main_window(self):
        first, first_window, _ = self.open_main([panel_url(tag="first")])
        second = self.start_shell([panel_url(tag="second")])
        second_window = second.wait_window(timeout=LOAD_TIMEOUT)
        self.standin.wait_report(kind="load", tag="second", timeout=LOAD_TIMEOUT)
        self.assertNotEqual(first.pid, second.pid)
        self.assertTrue(first.alive() and second.alive())
        self.assertNotIn(second.pid, [pid for pid, _ in first.children()])
        self.assertNotEqual(first_window, second_window)
        self.assertEqual(first.windows(), [first_window])
        self.assertEqual(second.windows(), [second_window])
        wait_until(second_window.maximized, 10, message="the second main window maximised")

    def test_upper_case_scheme_opens_the_placeholder_page(self):
        typed = "HTTPS://%s/app/quillnest" % PANEL_HOST
        shell = self.start_shell([typed], {"LANG": "en_US.UTF-8"})
        window = shell.wait_window(lambda w: w.title() == TITLE_EN, LOAD_TIMEOUT)
        shell.wait_webkit("WebKitWebProcess")
        time.sleep(3)
        # The local origin is served by the shell itself: nothing reaches the platform.
        self.assertEqual(self.standin.requests(), [])
        self.assertTrue(shell.alive())
        self.assertTrue(window.mapped())
        screenshot("foundation-placeholder-page")

    def test_upper_case_start_address_is_kept_as_typed(self):
        # The signed-out check reloads the start address: the page then shows what the shell kept.
        typed = "HTTPS://%s/app/quillnest" % PANEL_HOST
        signin_dir = Path(os.environ["SANDBOX_DIR"], "signin-upper-case")
        signin_dir.mkdir()
        shell = self.start_shell([typed], {"LANG": "en_US.UTF-8", "LUMVO_SIGNIN_DIR": signin_dir})
        shell.wait_window(lambda w: w.title() == TITLE_EN, LOAD_TIMEOUT)
        (signin_dir / "signed-out-at").write_text("%d\n" % int(time.time() * 1000))
        load = self.standin.wait_report(kind="load", timeout=LOAD_TIMEOUT)
        self.assertEqual(load.get("panel"), typed)
        self.assertEqual(load["href"], "https://%s/app/quillnest" % PANEL_HOST)
        self.assertEqual(load.get("boot"), "en")


class WithoutDisplay(ShellTestCase):
    def test_exits_101_without_a_display(self):
        windows_before = client_windows()
        shell = self.start_shell(env={"DISPLAY": None, "WAYLAND_DISPLAY": None})
        self.assertEqual(shell.wait_exit(30), 101)
        self.assertIn("error while running lumvo desktop shell", shell.stderr)
        self.assertEqual(client_windows(), windows_before)
        self.assertEqual(self.standin.requests(), [])


if __name__ == "__main__":
    unittest.main()
