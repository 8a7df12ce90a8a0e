"""Shared pieces of the sign-in end-to-end tests: the vault entry through secret-tool (an independent
Secret Service client), the sign-in directory, a session bus without a Secret Service, the driver page
(pages/signin_driver.html) and the scan of the shells' output for leaked secrets."""

import hashlib
import json
import os
import re
import secrets as random_source
import subprocess
import time
from pathlib import Path

from harness import PANEL_HOST, ShellTestCase, wait_until

VAULT_ATTRIBUTES = ["service", "io.lumvo.desktop.signin", "username", "shared", "target", "default"]
START_PREFIX = "[lumvo-signin] start:"
SIGNED_OUT_ELSEWHERE = ("[lumvo-signin] signed out elsewhere: clearing this app's cookies and showing the "
                        "sign-in wall")
LOAD_TIMEOUT = 30.0
# The platform's sign-in addresses, the session address included.
SSO_PATHS = ("/api/auth/refresh", "/api/auth/logout", "/api/sso/client-session", "/api/sso/ticket",
             "/api/sso/session")


def now_ms():
    return int(time.time() * 1000)


def record_text(user_id, refresh_token, updated_at):
    """The record's JSON text as the apps write it: compact, members in declared order."""
    return '{"v":1,"user_id":"%s","refresh_token":"%s","updated_at":%d}' % (user_id, refresh_token, updated_at)


RECORD_FORM = re.compile(r'\{"v":1,"user_id":"([A-Za-z0-9_-]+)","refresh_token":"([A-Za-z0-9._~+/=-]+)",'
                         r'"updated_at":(-?\d+)\}')


def secret_tool(*args, stdin=None):
    return subprocess.run(["secret-tool", *args], input=stdin, capture_output=True, text=True, timeout=20)


def vault_read():
    """The vault entry's secret, or None when there is no entry."""
    found = secret_tool("lookup", *VAULT_ATTRIBUTES)
    return found.stdout if found.returncode == 0 else None


def vault_write(text):
    # secret-tool reads the secret from stdin; no line feed may follow it.
    stored = secret_tool("store", "--label=seeded by a test", *VAULT_ATTRIBUTES, stdin=text)
    if stored.returncode != 0:
        raise AssertionError("secret-tool store failed: %s" % stored.stderr.strip())


def vault_clear():
    secret_tool("clear", *VAULT_ATTRIBUTES)


def default_signin_dir(env=os.environ):
    """The directory rule of the apps: XDG_RUNTIME_DIR (or TMPDIR, /tmp) joined with lumvo-signin- and the
    low 32 bits of the 64-bit FNV-1a hash of HOME."""
    value = 0xCBF29CE484222325
    for byte in env.get("HOME", "").encode():
        value = ((value ^ byte) * 0x100000001B3) & 0xFFFFFFFFFFFFFFFF
    base = env.get("XDG_RUNTIME_DIR") or env.get("TMPDIR") or "/tmp"
    return Path(base, "lumvo-signin-%08x" % (value & 0xFFFFFFFF))


class EmptyBus:
    """A session bus of our own on which nothing is activatable: no Secret Service at all."""

    def __init__(self, name):
        self.dir = Path(os.environ["SANDBOX_DIR"], name)
        self.dir.mkdir(parents=True, exist_ok=True)
        conf = self.dir / "bus.conf"
        conf.write_text(
            '<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"\n'
            ' "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">\n'
            "<busconfig><type>session</type><listen>unix:path=%s/bus</listen><auth>EXTERNAL</auth>"
            '<policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/>'
            '<allow own="*"/></policy></busconfig>\n' % self.dir)
        self.proc = subprocess.Popen(["dbus-daemon", "--config-file=%s" % conf, "--nofork", "--nopidfile",
                                      "--nosyslog", "--print-address=1"], stdout=subprocess.PIPE,
                                     stdin=subprocess.DEVNULL, stderr=subprocess.DEVNULL, text=True)
        self.address = self.proc.stdout.readline().strip()
        if not self.address:
            raise AssertionError("the empty session bus did not start")

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            self.proc.wait(10)
        self.proc.stdout.close()


class Driver:
    """Runs page commands, step by step, in one load of pages/signin_driver.html: each step is a route
    addressed to the page's current load, so a reload never runs a step twice."""

    def __init__(self, test, tag):
        self.test, self.tag = test, tag
        self.load = None
        self.step_id = 0
        self.loads_seen = set()

    def url(self, host=PANEL_HOST, **extra):
        query = "&".join("%s=%s" % kv for kv in dict(tag=self.tag, **extra).items())
        return "https://%s/pages/signin_driver.html?%s" % (host, query)

    def loads(self):
        return self.test.standin.reports("load", tag=self.tag)

    def wait_load(self, timeout=LOAD_TIMEOUT):
        """The next load report of this tag that was not seen before; it becomes the current load."""
        report = self.test.standin.wait_report(lambda r: r["load"] not in self.loads_seen, timeout, kind="load",
                                               tag=self.tag)
        self.loads_seen.add(report["load"])
        self.load = report
        return report

    def send(self, cmds=(), js=None, parallel=False):
        """Hands the current load a step without waiting for it (for a step after which the page goes away)."""
        self.step_id += 1
        step = {"load": self.load["load"], "id": self.step_id, "cmds": [list(c) for c in cmds],
                "parallel": parallel, "js": js}
        self.test.standin.route("/signin-next/" + self.tag, body=json.dumps(step),
                                headers={"Content-Type": "application/json"})

    def step(self, cmds=(), js=None, parallel=False, timeout=20.0):
        """Runs the commands (and then js) in the current load; returns (results, js result)."""
        self.send(cmds, js, parallel)
        report = self.test.standin.wait_report(timeout=timeout, kind="step", tag=self.tag, load=self.load["load"],
                                               id=self.step_id)
        return report["results"], report.get("js")

    def run(self, cmd, args=None, **kw):
        """One command: (ok, value or error text)."""
        results, _ = self.step([[cmd, args or {}]], **kw)
        return results[0]["ok"], results[0].get("value" if results[0]["ok"] else "error")


COOKIE_JS = ('document.cookie = "qn_signin=kept; max-age=31536000; path=/; secure; samesite=lax";'
             "return document.cookie;")


class SigninTestCase(ShellTestCase):
    """Every test starts from an empty vault and its own sign-in directory; every secret it makes is
    remembered, and no shell of the test may print one."""

    def setUp(self):
        # Runs after the base class has ended the shells (clean-ups run last-in, first-out).
        self.addCleanup(self._scan_for_secrets)
        super().setUp()
        self._secrets = set()
        self._buses = []
        self.fresh_state()

    def fresh_state(self):
        """An empty vault and a new, empty sign-in directory (LUMVO_SIGNIN_DIR of every shell)."""
        vault_clear()
        self.signin_dir = Path(os.environ["SANDBOX_DIR"], "signin-%s" % random_source.token_hex(4))
        self.signin_dir.mkdir()

    def start_shell(self, args=(), env=None, name=None):
        full = {"LUMVO_SIGNIN_DIR": self.signin_dir}
        full.update(env or {})
        return super().start_shell(args, full, name)

    # --- secrets

    def secret(self, kind):
        """A fresh token68 text that the test remembers as a secret."""
        value = "%s-%s" % (kind, random_source.token_urlsafe(24))
        self._secrets.add(value)
        return value

    def seed_record(self, user_id="u-seeded", refresh_token=None, updated_at=1700000000000):
        refresh_token = refresh_token or self.secret("rt-seeded")
        text = record_text(user_id, refresh_token, updated_at)
        self._secrets.add(text)
        vault_write(text)
        return text

    def read_record(self):
        """The vault's record as (user_id, refresh_token, updated_at), None without an entry."""
        text = vault_read()
        if text is None:
            return None
        self._secrets.add(text)
        match = RECORD_FORM.fullmatch(text)
        self.assertTrue(match, "the vault holds a compact record in the shared form (%d bytes)" % len(text))
        return match.group(1), match.group(2), int(match.group(3))

    def assertSecretEqual(self, actual, expected, what):
        """Equality that never prints the values."""
        if actual != expected:
            digest = lambda v: hashlib.sha256(str(v).encode()).hexdigest()[:8]
            self.fail("%s differs (got %s bytes, sha %s; wanted %s bytes, sha %s)"
                      % (what, len(str(actual)), digest(actual), len(str(expected)), digest(expected)))

    def _scan_for_secrets(self):
        for shell in self._shells:
            for stream, text in (("stdout", shell.stdout), ("stderr", shell.stderr)):
                leaked = sum(1 for s in self._secrets if s in text)
                if leaked:
                    self.fail("%s of %s shows %d secret(s) of the test" % (stream, shell.name, leaked))

    # --- sign-in directory and output

    def hold_lock(self):
        """Another app's fresh lock file, held until the end of the test."""
        lock = self.signin_dir / "device.lock"
        lock.write_text("4711\n")
        os.utime(lock)
        self.addCleanup(lambda: lock.unlink(missing_ok=True))
        return lock

    def marker(self, directory=None):
        path = (directory or self.signin_dir) / "signed-out-at"
        return int(path.read_text()) if path.exists() else None

    def write_marker(self, value):
        (self.signin_dir / "signed-out-at").write_text("%d\n" % value)

    def empty_bus(self):
        bus = EmptyBus("bus-%s" % random_source.token_hex(4))
        self.addCleanup(bus.stop)
        return bus

    @staticmethod
    def lines(shell, prefix):
        return [l for l in shell.stderr.splitlines() if l.startswith(prefix)]

    def wait_line(self, shell, line, count=1, timeout=10.0):
        """Waits until the shell's stderr holds the line count times; returns the monotonic time seen."""
        wait_until(lambda: shell.stderr.splitlines().count(line) >= count, timeout, 0.02,
                   "%r x%d on the stderr of %s" % (line, count, shell.name))
        return time.monotonic()

    def sso_requests(self):
        return [r for r in self.standin.requests() if r["path"] in SSO_PATHS]

    def json_reply(self, path, value, status=200):
        self.standin.route(path, status=status, body=json.dumps(value), headers={"Content-Type": "application/json"})
