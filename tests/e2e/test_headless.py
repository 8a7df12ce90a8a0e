"""The headless command-line modes: sign out everywhere and the shared sign-in state, answered on the
console without a display; look-alike options start the shell instead."""

# e2e-timeout: 180

import os
import pwd
import shutil
import time
import unittest

from harness import PANEL_ADDRESS
from signin_helpers import SigninTestCase, default_signin_dir, now_ms, vault_read

NO_DISPLAY = {"DISPLAY": None, "WAYLAND_DISPLAY": None}


class Headless(SigninTestCase):
    def run_headless(self, args, env=None, timeout=15.0):
        full = dict(NO_DISPLAY)
        full.update(env or {})
        shell = self.start_shell(args, full)
        return shell.wait_exit(timeout), shell.stdout, shell.stderr

    def api_paths(self):
        return [r["path"] for r in self.standin.requests() if r["path"].startswith("/api/")]

    def test_state_is_printed_and_wins_over_sign_out(self):
        # (arguments, record stored, how the Secret Service is missing, the line)
        cases = [
            (["--lumvo-signin-state"], True, None, "shared sign-in: signed in\n"),
            (["--lumvo-signout", "--lumvo-signin-state"], True, None, "shared sign-in: signed in\n"),
            (["x", "--lumvo-signin-state", "--lumvo-signout"], True, None, "shared sign-in: signed in\n"),
            (["--lumvo-signin-state"], False, None, "shared sign-in: signed out\n"),
            (["--lumvo-signin-state"], True, "empty-bus", "shared sign-in: signed out\n"),
            # No bus at all, with a display: nothing may autolaunch a bus and a keyring that prompts.
            (["--lumvo-signin-state"], True, "no-bus", "shared sign-in: signed out\n"),
        ]
        for args, stored, missing, line in cases:
            with self.case(args=args, stored=stored, missing=missing):
                self.fresh_state()
                seeded = self.seed_record("u-state", self.secret("rt")) if stored else None
                env = {}
                if missing == "empty-bus":
                    env["DBUS_SESSION_BUS_ADDRESS"] = self.empty_bus().address
                elif missing == "no-bus":
                    runtime = self.signin_dir.with_name(self.signin_dir.name + "-runtime")
                    runtime.mkdir(mode=0o700)
                    env = {"DBUS_SESSION_BUS_ADDRESS": None, "XDG_RUNTIME_DIR": runtime,
                           "DISPLAY": os.environ.get("DISPLAY")}
                self.assertEqual(self.run_headless(args, env, timeout=10), (0, line, ""))
                # Nothing was signed out.
                self.assertSecretEqual(vault_read(), seeded, "the vault entry")
                self.assertEqual(self.api_paths(), [])
                self.assertEqual(list(self.signin_dir.iterdir()), [])

    def test_sign_out_everywhere(self):
        ahead = now_ms() + 600_000
        # (name, arguments, record stored, set-up, exit status, stdout, stderr)
        cases = [
            ("no-record", ["--lumvo-signout"], False, "marker-ahead", 0,
             "shared sign-in: signed out (no record)\n", ""),
            ("third-position", ["https://app.lumvo.ir/x", "--verbose", "--lumvo-signout"], True, "default-dir", 0,
             "shared sign-in: signed out (record removed)\n", ""),
            ("busy", ["--lumvo-signout"], True, "lock", 2, "", "shared sign-in: sign-out failed (busy)\n"),
            ("no-vault", ["--lumvo-signout"], True, "no-vault", 2, "", "shared sign-in: sign-out failed (no-vault)\n"),
            # Without XDG_RUNTIME_DIR the directory's name in the temporary folder is predictable: another
            # user made it first, open to all, with the marker a link to a file of ours.
            ("foreign-dir", ["--lumvo-signout"], True, "foreign-dir", 2, "", "shared sign-in: sign-out failed (busy)\n"),
        ]
        for name, args, stored, setup, status, out, err in cases:
            with self.case(name=name):
                self.fresh_state()
                refresh_token = self.secret("rt")
                seeded = self.seed_record("u-out", refresh_token) if stored else None
                env, directory = {}, self.signin_dir
                if setup == "marker-ahead":
                    self.write_marker(ahead)
                elif setup == "default-dir":
                    env["LUMVO_SIGNIN_DIR"] = None
                    directory = default_signin_dir()
                elif setup == "lock":
                    lock = self.hold_lock()
                elif setup == "no-vault":
                    env["DBUS_SESSION_BUS_ADDRESS"] = self.empty_bus().address
                elif setup == "foreign-dir":
                    env = {"LUMVO_SIGNIN_DIR": None, "XDG_RUNTIME_DIR": None}
                    victim = self.foreign_signin_dir(default_signin_dir(dict(os.environ, XDG_RUNTIME_DIR="")))
                before, began = now_ms(), time.monotonic()
                self.assertEqual(self.run_headless(args, env), (status, out, err))
                seconds = time.monotonic() - began

                if status == 0:
                    self.assertIsNone(vault_read())
                    marker = self.marker(directory)
                    if setup == "marker-ahead":
                        self.assertEqual(marker, ahead + 1, "the marker grows past a value ahead of the clock")
                    else:
                        self.assertGreaterEqual(marker, before)
                    self.assertFalse((directory / "device.lock").exists(), "the lock is released")
                else:
                    self.assertSecretEqual(vault_read(), seeded, "the vault entry")
                    self.assertIsNone(self.marker())
                if stored and status == 0:
                    (logout,) = [r for r in self.standin.requests() if r["path"].startswith("/api/")]
                    self.assertEqual(logout["path"], "/api/auth/logout")
                    self.assertSecretEqual(logout["body"], '{"everywhere":true,"refreshToken":"%s"}' % refresh_token,
                                           "the logout body")
                else:
                    self.assertEqual(self.api_paths(), [])
                if setup == "foreign-dir":
                    self.assertEqual(victim.read_text(), "our own file\n", "nothing written through the link")
                    self.assertLess(seconds, 3.0, "refused at once")
                if setup == "lock":
                    self.assertGreaterEqual(seconds, 3.0, "the lock is waited for 3 s")
                    self.assertTrue(lock.exists(), "the other app's lock is left alone")

    def foreign_signin_dir(self, directory):
        """Makes the directory as another user would: theirs, mode 0777, its signed-out-at a link to a
        file of ours. Returns that file."""
        if os.geteuid() != 0:
            self.skipTest("handing a directory to another user needs root")
        nobody = pwd.getpwnam("nobody")
        victim = self.signin_dir / "ours.txt"
        victim.write_text("our own file\n")
        directory.mkdir()
        (directory / "signed-out-at").symlink_to(victim)
        os.chown(directory / "signed-out-at", nobody.pw_uid, nobody.pw_gid, follow_symlinks=False)
        os.chown(directory, nobody.pw_uid, nobody.pw_gid)
        directory.chmod(0o777)
        self.addCleanup(shutil.rmtree, directory, True)
        return victim

    def test_look_alike_options_start_the_shell(self):
        seeded = self.seed_record("u-like", self.secret("rt"))
        for word in ("--LUMVO-SIGNOUT", "--lumvo-signout=1", "--lumvo-signou"):
            with self.case(word=word):
                shell = self.start_shell([word])
                shell.wait_window(timeout=30)
                # Nor is the word taken for a start address.
                load = self.standin.wait_report(kind="load", timeout=30)
                self.assertEqual(load["href"], PANEL_ADDRESS)
                shell.kill()
                self.assertNotIn("shared sign-in:", shell.stdout + shell.stderr)
                self.assertSecretEqual(vault_read(), seeded, "the vault entry")
                self.assertIsNone(self.marker())
                self.assertNotIn("/api/auth/logout", self.api_paths())


if __name__ == "__main__":
    unittest.main()
