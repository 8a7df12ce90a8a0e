"""Helpers for the end-to-end tests: the platform stand-in, the shell under test, its windows, screenshots.

Tests run inside tools/sandbox/run (private network where the platform's names resolve to the stand-in,
Xvfb with openbox, a session bus with an unlocked keyring). The shell under test is the installed binary
named by QN_BIN. In a sandbox started with --wayland (SANDBOX_WAYLAND=1) the desktop is weston instead:
windows are then read from weston's scene graph, and what only X11 can tell (frame, icon, activation)
is not available.
"""

import contextlib
import json
import os
import re
import signal
import subprocess
import tempfile
import time
import unittest
import urllib.error
import urllib.parse
import urllib.request
from pathlib import Path

PANEL_HOST = os.environ.get("PANEL_HOST", "app.lumvo.ir")
SERVICE_HOST = os.environ.get("SERVICE_HOST", "api.lumvo.ir")
PLATFORM_DOMAIN = os.environ.get("PLATFORM_DOMAIN", "lumvo.ir")
PANEL_ADDRESS = "https://%s/app/quillnest?standalone=1&sv=2.0.0.12" % PANEL_HOST
APP_ID = "io.lumvo.desktop.quillnest"
TITLE_FA = "لانهٔ قلم"
TITLE_EN = "Quill Nest"

REPO = Path(__file__).resolve().parents[2]
WAYLAND = os.environ.get("SANDBOX_WAYLAND") == "1"


def skip_on_wayland(reason):
    """Skips a test in the Wayland sandbox, saying why it only holds on X11."""
    return unittest.skipIf(WAYLAND, "on Wayland: " + reason)

# Variables that change the shell's behaviour: a test starts from none of them and sets what it means.
_CLEARED_ENV = ("LC_ALL", "LC_MESSAGES", "LANGUAGE", "LANG",
                "WEBKIT_DISABLE_DMABUF_RENDERER", "WEBKIT_DISABLE_COMPOSITING_MODE")


def panel_url(path="/app/quillnest", host=PANEL_HOST, port=None, fragment=False, cmds=None, listen=None,
              **params):
    """An address of the test panel page with actions for it (see pages/panel.html): cmds is a list of
    [command, args], listen a list of event names; other keywords (tag, cookie, do, js, delay, ...) pass as
    they are. With fragment=True the actions go into the fragment and leave the query alone."""
    if cmds is not None:
        params["cmds"] = json.dumps(cmds)
    if listen is not None:
        params["listen"] = json.dumps(list(listen))
    actions = urllib.parse.urlencode(params, quote_via=urllib.parse.quote)
    base = "https://%s%s%s" % (host, ":%d" % port if port else "", path)
    if not actions:
        return base
    return base + ("#" if fragment else ("&" if "?" in path else "?")) + actions


def wait_until(check, timeout=20.0, interval=0.05, message="condition"):
    """Calls check() until it returns something truthy and returns that; fails the test on time-out."""
    deadline = time.monotonic() + timeout
    while True:
        value = check()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise AssertionError("timed out after %.1f s waiting for %s" % (timeout, message))
        time.sleep(interval)


# ---------------------------------------------------------------------------------------------------
# The platform stand-in


class Standin:
    """Client of the stand-in's control API (over HTTPS with the sandbox's CA, like any client)."""

    def __init__(self, base="https://%s" % PANEL_HOST):
        self.base = base.rstrip("/")

    def _call(self, method, path, value=None):
        data = None if value is None else json.dumps(value).encode("utf-8")
        request = urllib.request.Request(self.base + path, data=data, method=method,
                                         headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(request, timeout=10) as reply:
                return json.loads(reply.read() or b"null")
        except urllib.error.HTTPError as err:
            raise AssertionError("stand-in %s %s: %s %s" % (method, path, err.code, err.read()[:200])) from None

    def reset(self):
        self._call("POST", "/__control/reset", {})

    def route(self, path, status=200, body=None, headers=None, file=None, delay=None, hang=None, host=None):
        route = {"path": path, "status": status, "headers": headers or {}}
        for key, value in (("body", body), ("file", file), ("delay", delay), ("hang", hang), ("host", host)):
            if value is not None:
                route[key] = value
        self._call("POST", "/__control/route", route)

    def requests(self, path=None, host=None):
        """Every recorded request (oldest first), optionally only those of one path and host."""
        found = self._call("GET", "/__control/requests")
        return [r for r in found if (path is None or r["path"] == path) and (host is None or r["host"] == host)]

    def reports(self, kind=None, **match):
        """The pages' reports (their JSON bodies), with "_host" and "_t" of the request added."""
        out = []
        for r in self.requests("/__report"):
            try:
                report = json.loads(r["body"])
            except ValueError:
                continue
            report["_host"], report["_t"] = r["host"], r["t"]
            if (kind is None or report.get("kind") == kind) and all(report.get(k) == v for k, v in match.items()):
                out.append(report)
        return out

    def wait_report(self, predicate=None, timeout=20.0, kind=None, **match):
        """The first report of that kind and fields that also satisfies predicate; fails on time-out."""
        def find():
            for report in self.reports(kind, **match):
                if predicate is None or predicate(report):
                    return report
            return None
        try:
            return wait_until(find, timeout, 0.1, "a report %s %s" % (kind or "", match or ""))
        except AssertionError as err:
            seen = [{k: r.get(k) for k in ("kind", "tag", "href", "cmd", "ok")} for r in self.reports()]
            raise AssertionError("%s; reports so far: %s" % (err, seen)) from None

    def wait_request(self, predicate, timeout=20.0, message="a request"):
        return wait_until(lambda: next((r for r in self.requests() if predicate(r)), None), timeout, 0.1, message)


# ---------------------------------------------------------------------------------------------------
# Processes


def _proc_table():
    """pid -> (ppid, name) for every process we can see."""
    table = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            stat = Path("/proc", entry, "stat").read_text()
        except OSError:
            continue
        fields = stat[stat.rindex(")") + 2:].split()
        if fields[0] == "Z":
            continue
        table[int(entry)] = (int(fields[1]), process_name(int(entry)))
    return table


def process_name(pid):
    """The program's file name (not the 15-byte comm, which cuts "WebKitWebProcess")."""
    try:
        return os.path.basename(os.readlink("/proc/%d/exe" % pid)).removesuffix(" (deleted)")
    except OSError:
        pass
    try:
        return os.path.basename(Path("/proc/%d/cmdline" % pid).read_bytes().split(b"\0")[0].decode())
    except (OSError, UnicodeDecodeError):
        return ""


def process_environ(pid):
    """The environment a process was started with, as a dict."""
    raw = Path("/proc/%d/environ" % pid).read_bytes()
    env = {}
    for item in raw.split(b"\0"):
        if b"=" in item:
            key, _, value = item.partition(b"=")
            env[key.decode(errors="replace")] = value.decode(errors="replace")
    return env


def descendants(pid):
    """[(pid, name)] of every process below pid, children first."""
    table = _proc_table()
    found, frontier = [], [pid]
    while frontier:
        parent = frontier.pop(0)
        for child, (ppid, name) in sorted(table.items()):
            if ppid == parent:
                found.append((child, name))
                frontier.append(child)
    return found


class Shell:
    """One run of the shell under test, with its output captured to files in the sandbox.

    Its environment is the sandbox's without the locale variables (LANG is C.UTF-8), the two
    WEBKIT_DISABLE_* variables and every LUMVO_* variable; env adds to that, and a value of None unsets."""

    _count = 0

    def __init__(self, args=(), env=None, name=None, binary=None):
        Shell._count += 1
        self.name = name or "shell-%d" % Shell._count
        self.binary = binary or os.environ.get("QN_BIN", "")
        if not self.binary or not os.access(self.binary, os.X_OK):
            raise AssertionError("QN_BIN is not an executable (%r): run make test, which installs it" % self.binary)
        self.args = [str(a) for a in args]
        self.env = {k: v for k, v in os.environ.items() if k not in _CLEARED_ENV and not k.startswith("LUMVO_")}
        self.env["LANG"] = "C.UTF-8"
        for key, value in (env or {}).items():
            if value is None:
                self.env.pop(key, None)
            else:
                self.env[key] = str(value)
        out_dir = Path(os.environ.get("SANDBOX_DIR") or "/tmp", "shells")
        out_dir.mkdir(parents=True, exist_ok=True)
        self.stdout_path = out_dir / (self.name + ".out")
        self.stderr_path = out_dir / (self.name + ".err")
        with open(self.stdout_path, "wb") as out, open(self.stderr_path, "wb") as err:
            self.proc = subprocess.Popen([self.binary] + self.args, stdin=subprocess.DEVNULL, stdout=out,
                                         stderr=err, env=self.env, start_new_session=True)
        self.pid = self.proc.pid

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.kill()

    @property
    def returncode(self):
        return self.proc.poll()

    def alive(self):
        return self.proc.poll() is None

    def wait_exit(self, timeout=20.0):
        """The exit status; fails the test (and ends the process) when it is still running after timeout."""
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            self.kill()
            raise AssertionError("%s still running after %.1f s; stderr: %s"
                                 % (self.name, timeout, self.stderr[-2000:])) from None

    def kill(self, timeout=5.0):
        """Ends the shell and every process below it (its WebKit processes too)."""
        targets = ([self.pid] if self.proc.poll() is None else []) + [pid for pid, _ in descendants(self.pid)]
        for sig in (signal.SIGTERM, signal.SIGKILL):
            for pid in targets:
                try:
                    os.kill(pid, sig)
                except (ProcessLookupError, PermissionError):
                    pass
            deadline = time.monotonic() + timeout
            while time.monotonic() < deadline:
                self.proc.poll()
                table = _proc_table()
                if self.proc.returncode is not None and not any(pid in table for pid in targets):
                    return
                time.sleep(0.05)

    @property
    def stdout(self):
        return self.stdout_path.read_text(errors="replace")

    @property
    def stderr(self):
        return self.stderr_path.read_text(errors="replace")

    def children(self, name=None):
        """[(pid, name)] of the processes below the shell, optionally only those of one program name."""
        return [(pid, n) for pid, n in descendants(self.pid) if name is None or n == name]

    def webkit_pids(self, kind="WebKitWebProcess"):
        return [pid for pid, _ in self.children(kind)]

    def wait_webkit(self, kind="WebKitWebProcess", timeout=20.0):
        return wait_until(lambda: self.webkit_pids(kind), timeout, 0.1, "a %s below %s" % (kind, self.name))

    def windows(self):
        """The shell's top-level windows that the window manager manages."""
        return [w for w in client_windows() if w.pid() == self.pid]

    def family_windows(self):
        """Top-level windows of the shell and of every process it started (a relaunched own executable)."""
        pids = {self.pid} | {pid for pid, _ in descendants(self.pid)}
        return [w for w in client_windows() if w.pid() in pids]

    def wait_window(self, predicate=None, timeout=20.0):
        def find():
            for window in self.windows():
                if predicate is None or predicate(window):
                    return window
            if not self.alive():
                raise AssertionError("%s exited with %s before its window showed; stderr: %s"
                                     % (self.name, self.returncode, self.stderr[-2000:]))
            return None
        return wait_until(find, timeout, 0.1, "a window of %s" % self.name)


# ---------------------------------------------------------------------------------------------------
# Windows (X11 through xprop, xwininfo and xdotool)


def _run(*cmd):
    return subprocess.run(cmd, check=False, capture_output=True, text=True, timeout=10).stdout


def xdotool(*args):
    """Runs xdotool with these arguments and returns its output."""
    return _run("xdotool", *[str(a) for a in args])


def _root_prop(name):
    return _run("xprop", "-root", "-notype", name)


def client_windows():
    """Every top-level window that the window manager manages, oldest first."""
    if WAYLAND:
        return [WaylandWindow(view) for view in reversed(scene_graph()["toplevels"])]
    # xprop writes a window list as "_NET_CLIENT_LIST: window id # 0x..., 0x...".
    text = _root_prop("_NET_CLIENT_LIST")
    return [Window(int(h, 16)) for h in re.findall(r"0x[0-9a-fA-F]+", text)]


def active_window():
    if WAYLAND:
        raise AssertionError("the active window is not known on Wayland")
    ids = re.findall(r"0x[0-9a-fA-F]+", _root_prop("_NET_ACTIVE_WINDOW"))
    return Window(int(ids[0], 16)) if ids and int(ids[0], 16) else None


class Window:
    def __init__(self, wid):
        self.id = wid

    def __repr__(self):
        return "Window(0x%x)" % self.id

    def __eq__(self, other):
        return isinstance(other, Window) and other.id == self.id

    def __hash__(self):
        return self.id

    def prop(self, name, fmt=None):
        """The property's values as texts (after "="), or None when the window has no such property."""
        cmd = ["xprop", "-id", str(self.id), "-notype"]
        if fmt:
            cmd += ["-f", name, fmt, " = $0+\n"]
        text = _run(*cmd, name)
        if "=" not in text:
            return None
        return [v.strip() for v in text.split("=", 1)[1].strip().split(",") if v.strip()]

    def _numbers(self, name, fmt):
        values = self.prop(name, fmt)
        return None if values is None else [int(v, 0) for v in values]

    def title(self):
        """_NET_WM_NAME read as raw bytes, decoded as UTF-8 (independent of the test's own locale)."""
        data = self._numbers("_NET_WM_NAME", "8x")
        return None if data is None else bytes(data).decode("utf-8", errors="replace")

    def pid(self):
        values = self._numbers("_NET_WM_PID", "32c")
        return values[0] if values else None

    def state(self):
        """The atoms of _NET_WM_STATE, e.g. {"_NET_WM_STATE_MAXIMIZED_VERT", ...}."""
        return set(self.prop("_NET_WM_STATE") or [])

    def maximized(self):
        return {"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"} <= self.state()

    def fullscreen(self):
        return "_NET_WM_STATE_FULLSCREEN" in self.state()

    def geometry(self):
        """(x, y, width, height) of the client area on the screen, from xwininfo."""
        info = _run("xwininfo", "-id", str(self.id))
        get = lambda key: int(re.search(key + r":\s+(-?\d+)", info).group(1))
        return (get("Absolute upper-left X"), get("Absolute upper-left Y"), get("Width"), get("Height"))

    def mapped(self):
        return "IsViewable" in _run("xwininfo", "-id", str(self.id))

    def frame_extents(self):
        """(left, right, top, bottom) of the window manager's frame, or None."""
        values = self._numbers("_NET_FRAME_EXTENTS", "32c")
        return tuple(values) if values else None

    def decorated(self):
        extents = self.frame_extents()
        return bool(extents and any(extents))

    def icon_sizes(self):
        """[(width, height)] of every image in _NET_WM_ICON ([] when there is none)."""
        data = self._numbers("_NET_WM_ICON", "32c") or []
        sizes, i = [], 0
        while i + 2 <= len(data):
            w, h = data[i], data[i + 1]
            sizes.append((w, h))
            i += 2 + w * h
        return sizes

    def icon(self, size=(32, 32)):
        """The ARGB pixels (one int each, rows from the top) of the icon of that size, or None."""
        data = self._numbers("_NET_WM_ICON", "32c") or []
        i = 0
        while i + 2 <= len(data):
            w, h = data[i], data[i + 1]
            if (w, h) == tuple(size):
                return data[i + 2:i + 2 + w * h]
            i += 2 + w * h
        return None

    def wm_class(self):
        values = self.prop("WM_CLASS")
        return [v.strip('"') for v in values] if values else None

    def activate(self):
        xdotool("windowactivate", "--sync", self.id)


# ---------------------------------------------------------------------------------------------------
# Windows on Wayland (weston's scene graph through weston-debug)

_TOPLEVEL = re.compile(r"View \d+ \(role xdg_toplevel, PID (\d+), surface ID \d+, "
                       r"top-level window(?: '(.*)')?(?: of [^,]*)?, (0x[0-9a-f]+)\):$")
_POSITION = re.compile(r"position: \((-?\d+), (-?\d+)\) -> \((-?\d+), (-?\d+)\)")


def _rect(line):
    x1, y1, x2, y2 = (int(v) for v in _POSITION.search(line).groups())
    return (x1, y1, x2 - x1, y2 - y1)


def scene_graph():
    """What weston shows now: {"output": (x, y, w, h), "workarea": (x, y, w, h) below its panel,
    "toplevels": [{"id", "pid", "title", "rect"}] front first}."""
    lines = _run("weston-debug", "scene-graph").splitlines()
    output, panel_height, toplevels = None, 0, []
    for i, line in enumerate(lines):
        following = lines[i + 1] if i + 1 < len(lines) else ""
        if output is None and line.startswith("Output ") and _POSITION.search(following):
            output = _rect(following)
        elif "panel for output" in line and _POSITION.search(following):
            panel_height = _rect(following)[3]
        elif (match := _TOPLEVEL.search(line.strip())) and _POSITION.search(following):
            toplevels.append({"id": int(match.group(3), 16), "pid": int(match.group(1)),
                              "title": match.group(2), "rect": _rect(following)})
    if output is None:
        raise AssertionError("weston-debug showed no output: %r" % lines[:5])
    x, y, w, h = output
    return {"output": output, "workarea": (x, y + panel_height, w, h - panel_height), "toplevels": toplevels}


class WaylandWindow:
    """A top-level surface as weston shows it. Its place and size are the compositor's; what only an X
    window manager tells (frame extents, icon, WM_CLASS, activation) fails with a clear text."""

    def __init__(self, view):
        self.id, self._pid = view["id"], view["pid"]

    def __repr__(self):
        return "WaylandWindow(0x%x, pid %d)" % (self.id, self._pid)

    def __eq__(self, other):
        return isinstance(other, WaylandWindow) and other.id == self.id

    def __hash__(self):
        return self.id

    def _view(self):
        return next((v for v in scene_graph()["toplevels"] if v["id"] == self.id), None)

    def pid(self):
        return self._pid

    def title(self):
        view = self._view()
        return view["title"] if view else None

    def geometry(self):
        view = self._view()
        if view is None:
            raise AssertionError("%r is no longer shown" % self)
        return view["rect"]

    def mapped(self):
        return self._view() is not None

    def maximized(self):
        graph = scene_graph()
        view = next((v for v in graph["toplevels"] if v["id"] == self.id), None)
        return bool(view) and view["rect"] == graph["workarea"]

    def fullscreen(self):
        graph = scene_graph()
        view = next((v for v in graph["toplevels"] if v["id"] == self.id), None)
        return bool(view) and view["rect"] == graph["output"]

    def state(self):
        """A description for messages (there are no state atoms on Wayland)."""
        view = self._view()
        return {"rect=%s" % (view["rect"],)} if view else {"gone"}

    def _x11_only(self, *_):
        raise AssertionError("only X11 shows this of a window; skip the check on Wayland")

    prop = frame_extents = decorated = icon_sizes = icon = wm_class = activate = _x11_only


def screen_size():
    if WAYLAND:
        return scene_graph()["output"][2:]
    match = re.search(r"dimensions:\s+(\d+)x(\d+)", _run("xdpyinfo"))
    return (int(match.group(1)), int(match.group(2))) if match else None


# ---------------------------------------------------------------------------------------------------
# Artefacts


def artefact_dir():
    path = Path(os.environ.get("QN_ARTEFACTS") or REPO / "build" / "test-artefacts")
    path.mkdir(parents=True, exist_ok=True)
    return path


def screenshot(name, window=None):
    """Saves a PNG of the whole screen (or of one window) as a test artefact and returns its path."""
    # The Wayland runs of a file go on beside its X11 runs: their pictures get names of their own.
    name = ("wayland-" if WAYLAND else "") + name
    path = artefact_dir() / (re.sub(r"[^A-Za-z0-9_.-]+", "_", name) + ".png")
    if WAYLAND:
        # weston-screenshooter saves the whole output into its working folder.
        with tempfile.TemporaryDirectory(dir=path.parent) as folder:
            subprocess.run(["weston-screenshooter"], cwd=folder, check=False, capture_output=True, timeout=20)
            for shot in Path(folder).glob("*.png"):
                os.replace(shot, path)
        return path
    target = "root" if window is None else str(window.id)
    subprocess.run(["import", "-window", target, str(path)], check=False, capture_output=True, timeout=20)
    return path


# ---------------------------------------------------------------------------------------------------
# Test case base


class ShellTestCase(unittest.TestCase):
    """Resets the stand-in before each test, ends every shell the test started, screenshots a failure."""

    def setUp(self):
        self.standin = Standin()
        self.standin.reset()
        self._shells = []
        self._problems_at_start = self._problem_count()
        self.addCleanup(self._end_shells)

    def start_shell(self, args=(), env=None, name=None, binary=None):
        shell = Shell(args, env, name=name or self.id().rsplit(".", 1)[-1], binary=binary)
        self._shells.append(shell)
        return shell

    @contextlib.contextmanager
    def case(self, **params):
        """A subTest on a freshly reset stand-in whose shells end with it; a failed case leaves a screenshot."""
        mark = len(self._shells)
        with self.subTest(**params):
            try:
                self.standin.reset()
                yield
            except Exception:
                screenshot("%s-%s-failure" % (self.id(), "-".join("%s=%s" % kv for kv in params.items())))
                raise
            finally:
                for shell in self._shells[mark:]:
                    shell.kill()

    def _problem_count(self):
        result = getattr(getattr(self, "_outcome", None), "result", None)
        return len(getattr(result, "failures", [])) + len(getattr(result, "errors", []))

    def _end_shells(self):
        if self._problem_count() > self._problems_at_start and any(s.alive() for s in self._shells):
            screenshot(self.id() + "-failure")
        for shell in self._shells:
            shell.kill()
