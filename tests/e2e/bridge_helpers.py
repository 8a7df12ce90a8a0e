"""Helpers of the bridge and speech tests: a folder of recording speech programs put first on the shell's
PATH, and the step driver of pages/bridge_panel.html."""

import json
import os
import tempfile
import time
from pathlib import Path

from harness import REPO, wait_until

FIXTURES = REPO / "tests" / "fixtures" / "speech"
LOAD_TIMEOUT = 30.0
# How long a step that must start nothing is watched; a speaker would show within a fraction of it.
QUIET = 0.8

WHICH = ("which", ["spd-say"])
CANCEL = ("spd-say", ["-C"])


def speaker(rate, text, lang=None):
    """The speaking run: spd-say -r RATE [-l LANG] -- TEXT."""
    return ("spd-say", ["-r", rate] + ([] if lang is None else ["-l", lang]) + ["--", text])


def speak_runs(rate, text, lang=None):
    """What one spoken text starts: the probe, the waited cancel and the speaker."""
    return [WHICH, CANCEL, speaker(rate, text, lang)]


class SpeechBin:
    """A folder first on PATH holding the fake which (always) and the fake spd-say (once installed);
    each run is a JSON line in the log (see tests/fixtures/speech/record.py)."""

    def __init__(self, with_speaker=True):
        self.root = Path(tempfile.mkdtemp(prefix="bridge-speech-"))
        self.folder = self.root / "bin"
        self.folder.mkdir()
        self.log = self.root / "runs.jsonl"
        (self.folder / "which").symlink_to(FIXTURES / "which")
        if with_speaker:
            self.install()

    def install(self):
        """Makes spd-say appear on PATH."""
        (self.folder / "spd-say").symlink_to(FIXTURES / "spd-say")

    def env(self, **extra):
        env = {"PATH": "%s:%s" % (self.folder, os.environ.get("PATH", "/usr/bin:/bin")),
               "BRIDGE_SPEECH_BIN": self.folder, "BRIDGE_SPEECH_LOG": self.log}
        env.update(extra)
        return env

    def records(self):
        if not self.log.exists():
            return []
        return [json.loads(line) for line in self.log.read_text(errors="surrogateescape").splitlines() if line]

    def runs(self):
        """Every program start so far, oldest first, as full records."""
        return [r for r in self.records() if r["event"] == "start"]


class Driver:
    """Runs the steps of pages/bridge_panel.html one at a time and checks the programs each one starts."""

    def __init__(self, test, shell, speech):
        self.test, self.shell, self.speech = test, shell, speech
        self.standin = test.standin
        self.n = 0

    def wait_globals(self):
        return self.standin.wait_report(kind="globals", timeout=LOAD_TIMEOUT)

    def step(self, expect=None, **step):
        """Carries out one step and returns its report; with expect (a list of (prog, argv)), checks that
        exactly those programs ran for it, each a child of the shell with the standard streams it must get."""
        mark = len(self.speech.runs())
        self.n += 1
        step["n"] = self.n
        self.standin.route("/bridge/step", body=json.dumps(step), headers={"Content-Type": "application/json"})
        done = self.standin.wait_report(kind="step", n=self.n, timeout=LOAD_TIMEOUT)
        if expect is not None:
            self.check_runs(mark, expect, dict(step, answer={k: done.get(k) for k in ("ok", "value", "error")}))
        return done

    def check_runs(self, mark, expect, what):
        new = lambda: self.speech.runs()[mark:]
        if expect:
            try:
                wait_until(lambda: len(new()) >= len(expect), 10, message="%d runs" % len(expect))
            except AssertionError:
                pass
            time.sleep(0.3)
        else:
            time.sleep(QUIET)
        runs = new()
        self.test.assertEqual([(r["prog"], r["argv"]) for r in runs], [(p, a) for p, a in expect],
                              "programs started for %s" % json.dumps(what, ensure_ascii=False)[-300:])
        for run in runs:
            self.check_streams(run)

    def check_streams(self, run):
        """which and the speaker write to /dev/null; the cancel keeps the shell's own outputs."""
        self.test.assertEqual(run["ppid"], self.shell.pid, "%s is the shell's child" % run["argv"][:1])
        if run["argv"] == ["-C"]:
            want = [str(self.shell.stdout_path), str(self.shell.stderr_path)]
        else:
            want = ["/dev/null", "/dev/null"]
        self.test.assertEqual(run["fd"][1:], want, "standard output and error of %s %s"
                              % (run["prog"], run["argv"][:1]))
        # The shell's own standard input (here /dev/null) is passed on.
        self.test.assertEqual(run["fd"][0], os.readlink("/proc/%d/fd/0" % self.shell.pid))

    def pongs(self, kind="pong", n=None, host=None):
        return [r for r in self.standin.reports(kind) if (n is None or r["n"] == n)
                and (host is None or r["_host"] == host)]


def open_driver(test, speech, headers=None, **env):
    """Starts the shell on pages/bridge_panel.html (served with headers, when given) with the speech folder
    first on PATH; waits for the page."""
    test.standin.route("/app/quillnest", file="bridge_panel.html", headers=headers)
    driver = Driver(test, test.start_shell(env=speech.env(**env)), speech)
    driver.globals = driver.wait_globals()
    return driver
