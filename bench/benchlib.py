"""Shared pieces of the benchmarks (Python standard library only).

A benchmark serves its page from a site, starts the measured programs with fresh profile folders,
samples their memory and reads what the page reports. Two sites:
  StandinSite  the platform stand-in inside tools/sandbox/run (real host names, real TLS);
  LocalSite    a plain HTTP server on 127.0.0.1 for running the bare_window side alone (--local).
"""

import contextlib
import json
import math
import os
import shutil
import signal
import ssl
import subprocess
import tempfile
import threading
import time
import urllib.request
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from pathlib import Path

BENCH_DIR = Path(__file__).resolve().parent
ROOT = BENCH_DIR.parent
PAGES = BENCH_DIR / "pages"
PANEL_ADDRESS = "https://app.lumvo.ir/app/quillnest?standalone=1&sv=2.0.0.12"
PANEL_PATH = "/app/quillnest"

# The shell sets these itself when they are unset; the baseline gets the same renderer.
WEBKIT_ENV = {"WEBKIT_DISABLE_DMABUF_RENDERER": "1", "WEBKIT_DISABLE_COMPOSITING_MODE": "1", "NO_AT_BRIDGE": "1"}


def build_dir() -> Path:
    """The build folder of the Makefile (QN_BUILD), else the tree's "build"."""
    return Path(os.environ.get("QN_BUILD") or ROOT / "build")


def default_shell() -> str:
    return os.environ.get("QN_BIN") or str(build_dir() / "stage" / "bin" / "lumvo-quillnest")


def default_bare() -> str:
    return os.environ.get("BARE_WINDOW") or str(build_dir() / "bench" / "bare_window")


def default_reply_clock() -> str:
    return os.environ.get("REPLY_CLOCK") or str(build_dir() / "bench" / "reply_clock.so")


def page(name: str, **values) -> str:
    """A bench page with its {{NAME}} placeholders filled in."""
    text = (PAGES / name).read_text(encoding="utf-8")
    for key, value in values.items():
        text = text.replace("{{%s}}" % key, str(value))
    return text


def serve_panel(site, name: str, **values):
    """Serves a bench page as the panel, with the helper script its pages load from /bench/report.js."""
    site.serve("/bench/report.js", page("report.js"), "text/javascript; charset=utf-8")
    site.serve(PANEL_PATH, page(name, **values))


@contextlib.contextmanager
def work_dir(name: str):
    """A scratch folder for one benchmark run (inside the sandbox's run folder when there is one), removed
    afterwards."""
    work = Path(tempfile.mkdtemp(prefix="bench-%s-" % name, dir=os.environ.get("SANDBOX_DIR")))
    try:
        yield work
    finally:
        shutil.rmtree(work, ignore_errors=True)


# ---- sites ----------------------------------------------------------------------------------------

class StandinSite:
    """The stand-in platform of the sandbox, driven through its control API."""

    base = "https://app.lumvo.ir"
    panel_url = PANEL_ADDRESS

    def __init__(self):
        self.tls = ssl.create_default_context(cafile=os.environ.get("SANDBOX_CA") or None)

    def _call(self, method: str, path: str, body=None):
        data = None if body is None else json.dumps(body).encode("utf-8")
        request = urllib.request.Request(self.base + path, data=data, method=method,
                                         headers={"Content-Type": "application/json"})
        with urllib.request.urlopen(request, context=self.tls, timeout=30) as reply:
            return json.loads(reply.read() or b"null")

    def serve(self, path: str, body: str, content_type: str = "text/html; charset=utf-8"):
        self._call("POST", "/__control/route",
                   {"path": path, "status": 200, "headers": {"Content-Type": content_type}, "body": body})

    def reports(self) -> list:
        found = []
        for entry in self._call("GET", "/__control/requests"):
            if entry.get("path") == "/__report":
                try:
                    found.append(json.loads(entry.get("body") or "null"))
                except ValueError:
                    pass
        return found

    def close(self):
        pass


class LocalSite:
    """A plain HTTP site on 127.0.0.1 with the same interface, for the baseline alone."""

    def __init__(self):
        self.routes = {}
        self.report_log = []
        self.lock = threading.Lock()
        site = self

        class Handler(BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def do_GET(self):
                length = int(self.headers.get("Content-Length") or 0)
                body = self.rfile.read(length) if length else b""
                path = self.path.split("?", 1)[0]
                if path == "/__report":
                    with site.lock:
                        site.report_log.append(json.loads(body or b"null"))
                    return self.answer(204, b"", None)
                with site.lock:
                    route = site.routes.get(path)
                if route is None:
                    return self.answer(404, b"not found\n", "text/plain")
                self.answer(200, route[0], route[1])

            do_POST = do_GET

            def answer(self, status, body, content_type):
                self.send_response(status)
                if content_type:
                    self.send_header("Content-Type", content_type)
                self.send_header("Cache-Control", "no-store")
                if status != 204:
                    self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                if status != 204:
                    self.wfile.write(body)

        self.server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.server.daemon_threads = True
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        self.base = "http://127.0.0.1:%d" % self.server.server_address[1]
        self.panel_url = self.base + PANEL_PATH + "?standalone=1&sv=2.0.0.12"

    def serve(self, path: str, body: str, content_type: str = "text/html; charset=utf-8"):
        with self.lock:
            self.routes[path] = (body.encode("utf-8"), content_type)

    def reports(self) -> list:
        with self.lock:
            return list(self.report_log)

    def close(self):
        self.server.shutdown()


def open_site(local: bool):
    if local:
        return LocalSite()
    if not os.environ.get("SANDBOX_DIR"):
        raise SystemExit("run me through tools/sandbox/run (or pass --local for the baseline alone)")
    return StandinSite()


def wait_report(site, kind: str, count_before: int, timeout: float, where=None):
    """The first report of `kind` after the first `count_before` reports, or None on time-out."""
    deadline = time.time() + timeout
    while time.time() < deadline:
        if where is not None and where.poll() is not None:
            return None
        fresh = [r for r in site.reports()[count_before:] if isinstance(r, dict) and r.get("bench") == kind]
        if fresh:
            return fresh[0]
        time.sleep(0.05)
    return None


# ---- processes and memory -------------------------------------------------------------------------

def _children_map() -> dict:
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry, "rb") as f:
                stat = f.read().decode("utf-8", "replace")
        except OSError:
            continue
        ppid = int(stat[stat.rfind(")") + 2:].split()[1])
        children.setdefault(ppid, []).append(int(entry))
    return children


def process_tree(root: int) -> list:
    """root and all of its descendants (WebKit's web and network processes among them)."""
    children = _children_map()
    found, todo = [], [root]
    while todo:
        pid = todo.pop()
        found.append(pid)
        todo.extend(children.get(pid, []))
    return found


def pss_kib(pid: int) -> int:
    try:
        with open("/proc/%d/smaps_rollup" % pid) as f:
            for line in f:
                if line.startswith("Pss:"):
                    return int(line.split()[1])
    except (OSError, ValueError):
        pass
    return 0


def process_name(pid: int) -> str:
    try:
        return Path("/proc/%d/comm" % pid).read_text().strip()
    except OSError:
        return "?"


class MemorySampler:
    """Samples the PSS of a process and of its whole tree every `interval` seconds."""

    def __init__(self, root: int, interval: float = 0.1):
        self.root = root
        self.interval = interval
        self.samples = []  # (time.time(), root PSS KiB, tree PSS KiB, {name: KiB})
        self.seen = set()
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()

    def _run(self):
        while not self._stop.is_set():
            tree = process_tree(self.root)
            self.seen.update(tree)
            by_name = {}
            total = 0
            for pid in tree:
                kib = pss_kib(pid)
                total += kib
                name = process_name(pid)
                by_name[name] = by_name.get(name, 0) + kib
            self.samples.append((time.time(), pss_kib(self.root), total, by_name))
            self._stop.wait(self.interval)

    def stop(self):
        self._stop.set()
        self._thread.join()

    def peak(self, start=None, end=None):
        """(peak root PSS KiB, peak tree PSS KiB, names at the tree peak) over [start, end]."""
        chosen = [s for s in self.samples if (start is None or s[0] >= start) and (end is None or s[0] <= end)]
        if not chosen:
            return 0, 0, {}
        top = max(chosen, key=lambda s: s[2])
        return max(s[1] for s in chosen), top[2], top[3]


class Program:
    """One start of a measured program with a fresh profile (home, data, cache, config, temp)."""

    def __init__(self, argv, work: Path, name: str, extra_env=None):
        self.name = name
        self.profile = Path(tempfile.mkdtemp(prefix=name + "-", dir=work))
        env = dict(os.environ)
        env.update(WEBKIT_ENV)
        for var, sub in (("HOME", "home"), ("XDG_DATA_HOME", "data"), ("XDG_CACHE_HOME", "cache"),
                         ("XDG_CONFIG_HOME", "config"), ("TMPDIR", "tmp")):
            (self.profile / sub).mkdir()
            env[var] = str(self.profile / sub)
        env.update(extra_env or {})
        self.env = env
        self.stdout_path = self.profile / "stdout.txt"
        self.stderr_path = self.profile / "stderr.txt"
        out = open(self.stdout_path, "wb")
        err = open(self.stderr_path, "wb")
        self.started = time.time()
        self.process = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stdout=out, stderr=err)
        out.close()
        err.close()
        self.sampler = None

    @property
    def pid(self) -> int:
        return self.process.pid

    def sample_memory(self, interval=0.1):
        self.sampler = MemorySampler(self.pid, interval)
        return self.sampler

    def stdout(self) -> str:
        try:
            return self.stdout_path.read_text(errors="replace")
        except OSError:
            return ""

    def stderr_tail(self, lines=15) -> str:
        try:
            return "\n".join(self.stderr_path.read_text(errors="replace").splitlines()[-lines:])
        except OSError:
            return "(no standard error kept)"

    def stop(self):
        """Ends the program by its pid, then any of its helper processes that outlived it."""
        if self.sampler:
            self.sampler.stop()
        helpers = set(process_tree(self.pid)) - {self.pid}
        if self.sampler:
            helpers |= self.sampler.seen - {self.pid}
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        deadline = time.time() + 3
        for pid in sorted(helpers):
            while _alive_child_of_run(pid, self.started) and time.time() < deadline:
                time.sleep(0.05)
            if _alive_child_of_run(pid, self.started):
                try:
                    os.kill(pid, signal.SIGKILL)
                except OSError:
                    pass

    def remove_profile(self):
        shutil.rmtree(self.profile, ignore_errors=True)


def _alive_child_of_run(pid: int, started: float) -> bool:
    """Whether pid still names a process that began after our start (not a reused pid)."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            stat = f.read()
        fields = stat[stat.rfind(")") + 2:].split()
        if fields[0] == "Z":
            return False
        ticks = int(fields[19])
        with open("/proc/uptime") as f:
            uptime = float(f.read().split()[0])
        began = time.time() - uptime + ticks / os.sysconf("SC_CLK_TCK")
        return began >= started - 1
    except (OSError, ValueError, IndexError):
        return False


# ---- figures --------------------------------------------------------------------------------------

def percentile(values, fraction: float) -> float:
    """Nearest-rank percentile."""
    ordered = sorted(values)
    if not ordered:
        return float("nan")
    rank = max(1, min(len(ordered), math.ceil(fraction * len(ordered))))
    return ordered[rank - 1]


def median(values) -> float:
    ordered = sorted(values)
    if not ordered:
        return float("nan")
    mid = len(ordered) // 2
    return ordered[mid] if len(ordered) % 2 else (ordered[mid - 1] + ordered[mid]) / 2


def ratio(value: float, baseline: float) -> str:
    if not baseline or value != value or baseline != baseline:
        return "n/a"
    return "%.2fx" % (value / baseline)


def mib(kib: float) -> str:
    return "%.1f MiB" % (kib / 1024)


def require(path: str, what: str) -> bool:
    if Path(path).is_file() and os.access(path, os.X_OK if not path.endswith(".so") else os.R_OK):
        return True
    print("%s: not found at %s" % (what, path))
    return False
