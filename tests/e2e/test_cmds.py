"""Page commands as pages see them: the main window's own commands and the application queries, names the
shell does not know or does not allow, argument errors that stop a body, the access rule by page origin and
the own-page test, frames, events to listening pages, and one reply per call."""

# e2e-timeout: 600
# e2e-wayland

import json
import os
import stat
import unittest
from pathlib import Path

from harness import (APP_ID, PANEL_HOST, PLATFORM_DOMAIN, SERVICE_HOST, TITLE_EN, ShellTestCase, panel_url,
                     wait_until)

LOAD_TIMEOUT = 30.0
ENGLISH = {"LANG": "en_US.UTF-8"}
NAME, VERSION = "Lumvo-quillnest", "2.0.0"


def not_found(cmd):
    return (False, "Command %s not found" % cmd)


def not_allowed(cmd):
    return (False, "Command %s not allowed by ACL" % cmd)


def missing(cmd, key):
    return (False, "invalid args `%s` for command `%s`: command %s missing required key %s" % (key, cmd, cmd, key))


def wrong_type(cmd, key, got, expected):
    return (False, "invalid args `%s` for command `%s`: invalid type: %s, expected %s" % (key, cmd, got, expected))


def outcome(result):
    """(ok, value or error) of one invoke result that the panel page reported."""
    return (True, result.get("value")) if result["ok"] else (False, result["error"])


# Waits (bounded) until the document has a body: the panel page's actions run from its head.
WAIT_BODY = ("if (!document.body) await new Promise((r) => "
             "document.addEventListener('DOMContentLoaded', r, {once: true}));\n")


class CommandsTestCase(ShellTestCase):
    def open_panel(self, url, env=None):
        shell = self.start_shell([url], dict(ENGLISH, **(env or {})))
        window = shell.wait_window(lambda w: w.title() == TITLE_EN, LOAD_TIMEOUT)
        return shell, window

    def results(self, tag, timeout=LOAD_TIMEOUT):
        """cmd -> (ok, value or error) of the cmds of the page tagged so (each cmd at most once per list)."""
        done = self.standin.wait_report(kind="cmds-done", tag=tag, timeout=timeout)
        return {r["cmd"]: outcome(r) for r in done["results"]}

    def js_value(self, tag, timeout=LOAD_TIMEOUT):
        report = self.standin.wait_report(kind="js", tag=tag, timeout=timeout)
        self.assertTrue(report["ok"], "the page's script failed: %s" % report.get("error"))
        return report["value"]


class MainWindow(CommandsTestCase):
    def test_panel_page_commands_queries_and_names_the_shell_refuses(self):
        cases = [
            # The gate and ready hooks pass the own-page test on the panel page.
            ("lumvo_gate_open", (True, None)),
            ("lumvo_gate_show", (True, None)),
            ("lumvo_app_ready", (True, None)),
            ("plugin:app|name", (True, NAME)),
            ("plugin:app|version", (True, VERSION)),
            ("plugin:app|identifier", (True, APP_ID)),
            ("plugin:window|title", (True, TITLE_EN)),
            # Keys of the grant table that no body answers.
            ("pirn_devtools", not_found("pirn_devtools")),
            ("pirn_private_window", not_found("pirn_private_window")),
            ("pirn_set_options", not_found("pirn_set_options")),
            # Near misses are no key at all: the access check turns them away before any handler.
            ("Lumvo_gate_open", not_allowed("Lumvo_gate_open")),
            ("lumvo_app_Ready", not_allowed("lumvo_app_Ready")),
            ("tts_stop ", not_allowed("tts_stop ")),
            ("lumvo_gate_show ", not_allowed("lumvo_gate_show ")),
            ("plugin:window|title ", not_allowed("plugin:window|title ")),
            ("plugin:Window|title", not_allowed("plugin:Window|title")),
            ("plugin:window|set_size", not_allowed("plugin:window|set_size")),
            ("plugin:window|set_decorations", not_allowed("plugin:window|set_decorations")),
            ("plugin:app|shell_name", not_allowed("plugin:app|shell_name")),
            # Refused with the name exactly as sent: empty, or with a NUL inside.
            ("", not_allowed("")),
            ("lumvo_app_ready\u0000x", not_allowed("lumvo_app_ready\u0000x")),
            # Tray keys pass the check, but no tray plugin runs; menus have a plugin that says no.
            ("plugin:tray|new", (False, "plugin tray not found")),
            ("plugin:tray|set_tooltip", (False, "plugin tray not found")),
            ("plugin:menu|new", (False, "menus are not supported by this shell")),
        ]
        shell, window = self.open_panel(panel_url(tag="names", cmds=[[cmd, {}] for cmd, _ in cases]))
        results = self.results("names")
        for cmd, expected in cases:
            with self.subTest(cmd=cmd):
                self.assertEqual(results[cmd], expected)
        # The window query answers what the window manager shows; the gate changed nothing of the window.
        self.assertEqual(window.title(), results["plugin:window|title"][1])
        wait_until(window.maximized, 10, message="the main window still maximised (%s)" % window.state())
        self.assertEqual(shell.windows(), [window])

    def test_argument_errors_answer_the_reader_text_and_run_no_body(self):
        # Speech tools that log their calls, found first on the PATH, so a run of either shows.
        tools = Path(os.environ["SANDBOX_DIR"], "cmds-tools")
        tools.mkdir()
        calls = tools / "calls.log"
        for name, tail in (("which", 'exec /usr/bin/which "$@"'), ("spd-say", "exit 0")):
            script = tools / name
            script.write_text('#!/bin/sh\nprintf "%%s\\n" "%s $*" >> "%s"\n%s\n' % (name, calls, tail))
            script.chmod(script.stat().st_mode | stat.S_IXUSR)
        # A temporary folder of its own, so that an update folder there can only come from these calls.
        tmp = tools / "tmp"
        tmp.mkdir()
        update_dir = tmp / "lumvo-update"

        cases = [
            ("tts_speak", {}, missing("tts_speak", "text")),
            ("tts_speak", {"lang": "fa-IR", "rate": 1}, missing("tts_speak", "text")),
            ("tts_speak", {"text": 5}, wrong_type("tts_speak", "text", "integer `5`", "a string")),
            ("lumvo_window_ctl", {"op": "close", "width": "x"},
             wrong_type("lumvo_window_ctl", "width", 'string "x"', "f64")),
            ("lumvo_window_ctl", {"op": "close", "width": 900, "height": True},
             wrong_type("lumvo_window_ctl", "height", "boolean `true`", "f64")),
            ("lumvo_window_ctl", {"width": 900}, missing("lumvo_window_ctl", "op")),
            ("lumvo_update_begin", {"total": 10}, missing("lumvo_update_begin", "filename")),
            ("lumvo_update_begin", {"filename": "cmds.deb", "total": -1},
             (False, "invalid args `total` for command `lumvo_update_begin`: invalid value: integer `-1`, "
                     "expected u64")),
            ("lumvo_open_window", {"url": ["https://%s/app/quillnest" % PANEL_HOST]},
             wrong_type("lumvo_open_window", "url", "sequence", "a string")),
        ]
        # After the refused calls: one speech call that runs, then (on the test's word) a close that works.
        close_on_go = ("for (let i = 0; i < 300; i++) {\n"
                       "  if ((await fetch('/cmds-go', {cache: 'no-store'})).ok) break;\n"
                       "  await new Promise((r) => setTimeout(r, 100));\n"
                       "}\n"
                       "return await invoke('lumvo_window_ctl', {op: 'close'});")
        cmds = [[cmd, args] for cmd, args, _ in cases] + [["tts_speak", {"text": "salaam"}]]
        shell, window = self.open_panel(panel_url(tag="args", cmds=cmds, js=close_on_go),
                                        {"PATH": "%s:%s" % (tools, os.environ["PATH"]), "TMPDIR": tmp})
        done = self.standin.wait_report(kind="cmds-done", tag="args", timeout=LOAD_TIMEOUT)
        self.assertEqual(len(done["results"]), len(cmds))
        for (cmd, args, expected), result in zip(cases, done["results"]):
            with self.subTest(cmd=cmd, args=args):
                self.assertEqual(outcome(result), expected)
        self.assertEqual(outcome(done["results"][-1]), (True, None))
        # Only the last speech call ran anything; no update file was made; the window is still open.
        self.assertEqual(calls.read_text().splitlines(),
                         ["which spd-say", "spd-say -C", "spd-say -r 0 -- salaam"])
        self.assertFalse(update_dir.exists(), "an update call with a bad argument touched %s" % update_dir)
        self.assertTrue(shell.alive())
        self.assertEqual(shell.windows(), [window])
        self.assertTrue(window.mapped())
        # The same close with good arguments does close it.
        self.standin.route("/cmds-go", body="go")
        wait_until(lambda: window not in shell.windows(), 10, message="the window closed by a good close")


# The commands every page of the origin walk calls, and what each kind of page gets.
PROBE = [["plugin:app|name", {}], ["plugin:window|title", {}], ["lumvo_gate_open", {}], ["lumvo_gate_show", {}],
         ["lumvo_app_ready", {}], ["lumvo_signin_state", {}], ["lumvo_window_ctl", {"op": "bogus"}],
         ["pirn_devtools", {}]]
ANSWERED = {
    "plugin:app|name": (True, NAME),
    "plugin:window|title": (True, TITLE_EN),
    "lumvo_window_ctl": (False, "lumvo_window_ctl: unknown op"),
    "pirn_devtools": not_found("pirn_devtools"),
}
OWN_PAGE = dict(ANSWERED, **{"lumvo_gate_open": (True, None), "lumvo_gate_show": (True, None),
                             "lumvo_app_ready": (True, None), "lumvo_signin_state": (True, {"signed_in": False})})
SIBLING = dict(ANSWERED, **{"lumvo_gate_open": (False, "gate: not the application's own page"),
                            "lumvo_gate_show": (False, "gate: not the application's own page"),
                            "lumvo_app_ready": (False, "ready: not the application's own page"),
                            "lumvo_signin_state": (False, "no")})
REFUSED = {cmd: not_allowed(cmd) for cmd, _ in PROBE}

# (tag, page address, expected answers), in the order the main window walks them.
ORIGINS = [
    ("start", "https://%s/app/quillnest" % PANEL_HOST, OWN_PAGE),
    ("http", "http://%s/app/quillnest" % PANEL_HOST, REFUSED),
    ("other-host", "https://other.example/app/quillnest", REFUSED),
    ("port-8443", "https://%s:8443/app/quillnest" % PANEL_HOST, REFUSED),
    ("bare-domain", "https://%s/app/quillnest" % PLATFORM_DOMAIN, REFUSED),
    ("lookalike", "https://evil%s/app/quillnest" % PLATFORM_DOMAIN, REFUSED),
    ("port-443", "https://%s:443/app/quillnest" % PANEL_HOST, OWN_PAGE),
    ("subdomain", "https://x.%s/app/quillnest" % PLATFORM_DOMAIN, SIBLING),
    ("service-host", "https://%s/app/quillnest" % SERVICE_HOST, SIBLING),
    ("deep-subdomain", "https://deep.sub.%s/app/quillnest" % PLATFORM_DOMAIN, SIBLING),
]

# Each page, after its cmds, sends the window on to the next address with the same cmds and script.
WALK_ON = ("const p = new URLSearchParams(location.search);\n"
           "const rest = JSON.parse(p.get('hops') || '[]');\n"
           "if (!rest.length) return 'last';\n"
           "const next = new URL(rest[0][1]);\n"
           "next.searchParams.set('tag', rest[0][0]);\n"
           "next.searchParams.set('cmds', p.get('cmds'));\n"
           "next.searchParams.set('hops', JSON.stringify(rest.slice(1)));\n"
           "next.searchParams.set('js', p.get('js'));\n"
           "location.href = next.href;\n"
           "return next.href;")


class Origins(CommandsTestCase):
    def test_access_rule_and_own_page_test_by_page_origin(self):
        hops = [[tag, url] for tag, url, _ in ORIGINS[1:]]
        self.open_panel(panel_url(tag=ORIGINS[0][0], cmds=PROBE, hops=json.dumps(hops), js=WALK_ON))
        last = ORIGINS[-1][0]
        self.standin.wait_report(kind="cmds-done", tag=last, timeout=90)
        pages = {}
        for r in self.standin.requests("/app/quillnest"):
            query = dict(p.split("=", 1) for p in r["query"].split("&") if "=" in p)
            pages[query.get("tag")] = (r["host"], r["port"])
        for tag, url, expected in ORIGINS:
            with self.subTest(page=tag):
                host, port = url.split("://", 1)[1].split("/", 1)[0].partition(":")[::2]
                default = 80 if url.startswith("http:") else 443
                self.assertEqual(pages.get(tag), (host, int(port or default)), "where the %s page came from" % tag)
                # Every page has the page API; only the access check decides what it may call.
                load = self.standin.wait_report(kind="load", tag=tag, timeout=5)
                self.assertEqual(load["api"], "object")
                self.assertEqual(self.results(tag, timeout=5), expected)


class WindowLabels(CommandsTestCase):
    def test_only_the_granted_window_labels_may_call(self):
        probe = [["plugin:window|title", {}], ["lumvo_gate_show", {}], ["lumvo_app_ready", {}],
                 ["lumvo_signin_state", {}]]
        # (label asked for, or None for the default one; whether its window may call)
        labels = [(None, False), ("private-", True), ("lumvo-battle-", True), ("private-cmds", True),
                  ("Main", False), ("main2", False), ("private", False), ("lumvo-battle", False)]
        windows = [[label, panel_url(tag="label-%s" % label, cmds=probe), "cmds %s" % label]
                   for label, _ in labels]
        script = ("const opened = [];\n"
                  "for (const [label, url, title] of %s)\n"
                  "  opened.push(await invoke('lumvo_open_window',\n"
                  "                           label === null ? {url, title} : {url, label, title}));\n"
                  "return opened;" % json.dumps(windows))
        shell, _ = self.open_panel(panel_url(tag="labels", js=script))
        opened = self.js_value("labels", timeout=60)
        self.assertEqual([outcome(r) for r in opened], [(True, None)] * len(labels))
        for label, may_call in labels:
            with self.subTest(label=label):
                if may_call:
                    # A granted window that is not the main one: answered, but not as the own page.
                    expected = {"plugin:window|title": (True, "cmds %s" % label),
                                "lumvo_gate_show": (False, "gate: not the application's own page"),
                                "lumvo_app_ready": (False, "ready: not the application's own page"),
                                "lumvo_signin_state": (False, "no")}
                else:
                    expected = {cmd: not_allowed(cmd) for cmd, _ in probe}
                self.assertEqual(self.results("label-%s" % label), expected)
        self.assertEqual(len(shell.windows()), 1 + len(labels))


class Frames(CommandsTestCase):
    def test_frames_reach_the_shell_only_through_the_top_page(self):
        frames = WAIT_BODY + (
            "for (const [tag, src] of [['cross', 'https://other.example/pages/cmds_frame.html?tag=cross'],\n"
            "                          ['same', '/pages/cmds_frame.html?tag=same']]) {\n"
            "  const frame = document.createElement('iframe');\n"
            "  frame.src = src;\n"
            "  document.body.appendChild(frame);\n"
            "}")
        shell, _ = self.open_panel(panel_url(tag="frames", js=frames))
        refused = {"ok": False, "error": "Error: the window shell refused this message"}
        expected = {
            # A frame of another origin cannot touch the parent's page API and has no key for the channel.
            "cross": [("seen", {"top": False, "api": "undefined", "parentApi": "unreachable", "channel": "object"}),
                      ("no-key", refused), ("guessed-key", refused), ("done", {})],
            # A frame of the page's own origin can use the parent's page API, but has none of its own.
            "same": [("seen", {"top": False, "api": "undefined", "parentApi": "object", "channel": "object"}),
                     ("parent-api", {"ok": True, "value": NAME}), ("no-key", refused), ("guessed-key", refused),
                     ("done", {})],
        }
        hosts = {"cross": "other.example", "same": PANEL_HOST}
        for tag, steps in expected.items():
            with self.subTest(frame=tag):
                self.standin.wait_report(kind="frame", tag=tag, step="done", timeout=LOAD_TIMEOUT)
                reports = self.standin.reports("frame", tag=tag)
                self.assertEqual([r["step"] for r in reports], [step for step, _ in steps])
                for report, (step, fields) in zip(reports, steps):
                    self.assertEqual({k: report.get(k) for k in fields}, fields, step)
                    self.assertEqual(report["_host"], hosts[tag])
        self.assertEqual(shell.stderr.count("window-shell: refused a page message without the invoke key in "
                                            "window main\n"), 4)


class Events(CommandsTestCase):
    def test_update_progress_reaches_listening_pages_only(self):
        second = panel_url(tag="second", listen=["lumvo://update-progress"],
                           js="await window.__WINDOW_SHELL__.event.emit('cmds-second-ready', {from: 'second'});")
        script = (
            "const api = window.__WINDOW_SHELL__;\n"
            "const got = {kept: [], dropped: [], self: [], ready: []};\n"
            "const sleep = (ms) => new Promise((r) => setTimeout(r, ms));\n"
            "const until = async (check) => { for (let i = 0; i < 200 && !check(); i++) await sleep(50); };\n"
            "const on = (list) => (event) => list.push(event.payload);\n"
            "const unKept = await api.event.listen('lumvo://update-progress', on(got.kept));\n"
            "const unDropped = await api.event.listen('lumvo://update-progress', on(got.dropped));\n"
            "await api.event.listen('cmds-self', on(got.self));\n"
            "await api.event.listen('cmds-second-ready', on(got.ready));\n"
            "const opened = await invoke('lumvo_open_window', {url: %s, label: 'lumvo-battle-cmds'});\n"
            "await until(() => got.ready.length);\n"
            "const begin = await invoke('lumvo_update_begin', {filename: 'cmds-events.deb', total: 6});\n"
            "await unDropped();\n"
            "const first = await invoke('lumvo_update_chunk', {data: 'YWJj'});\n"
            "await until(() => got.kept.length);\n"
            "await unKept();\n"
            "const second = await invoke('lumvo_update_chunk', {data: 'ZGVm'});\n"
            # Events reach a page in order, so once this one is here an earlier one would have been too.
            "await api.event.emit('cmds-self', {n: 1});\n"
            "await until(() => got.self.length);\n"
            "return {opened, begin, first, second, got};" % json.dumps(second))
        self.open_panel(panel_url(tag="events", js=script))
        value = self.js_value("events", timeout=60)
        path = Path(os.environ["TMPDIR"], "lumvo-update", "cmds-events.deb")
        self.assertEqual(value["opened"], {"cmd": "lumvo_open_window", "ok": True, "value": None})
        self.assertEqual(value["begin"], {"cmd": "lumvo_update_begin", "ok": True, "value": str(path)})
        self.assertEqual(value["first"], {"cmd": "lumvo_update_chunk", "ok": True, "value": 3})
        self.assertEqual(value["second"], {"cmd": "lumvo_update_chunk", "ok": True, "value": 6})
        self.assertEqual(value["got"], {"kept": [{"received": 3, "total": 6, "percent": 50}], "dropped": [],
                                        "self": [{"n": 1}], "ready": [{"from": "second"}]})
        self.assertEqual(path.read_bytes(), b"abcdef")
        # The other window went on listening and got both.
        wait_until(lambda: len(self.standin.reports("event", tag="second")) >= 2, 10,
                   message="both progress events in the second window")
        events = self.standin.reports("event", tag="second")
        self.assertEqual([(e["event"], e["payload"]) for e in events],
                         [("lumvo://update-progress", {"received": 3, "total": 6, "percent": 50}),
                          ("lumvo://update-progress", {"received": 6, "total": 6, "percent": 100})])


class Replies(CommandsTestCase):
    def test_every_call_gets_its_own_single_reply(self):
        foreign = "https://other.example/app/quillnest"
        cases = [
            ("plugin:app|name", {}, [(True, NAME)] * 2),
            ("lumvo_app_ready", {}, [(True, None)] * 2),
            ("lumvo_signin_state", {}, [(True, {"signed_in": False})] * 2),
            ("lumvo_open_window", {"url": foreign}, [(False, "lumvo_open_window: foreign host refused")] * 2),
            ("lumvo_window_ctl", {"op": "bogus"}, [(False, "lumvo_window_ctl: unknown op")] * 2),
            # Two appends in flight: each reply carries its own count.
            ("lumvo_update_chunk", {"data": "YWJj"}, [(True, 3), (True, 6)]),
            ("tts_speak", {}, [missing("tts_speak", "text")] * 2),
            ("pirn_set_options", {}, [not_found("pirn_set_options")] * 2),
            ("tts_Stop", {}, [not_allowed("tts_Stop")] * 2),
            ("plugin:tray|new", {}, [(False, "plugin tray not found")] * 2),
        ]
        # The sign-in service answers the mint only after 2 s: the spawned command must not hold up the
        # inline one sent after it.
        self.standin.route("/api/sso/ticket", status=401, body='{"error":"unauthorized"}',
                           headers={"Content-Type": "application/json"}, delay=2)
        script = (
            "const cases = %s;\n"
            "await invoke('lumvo_update_begin', {filename: 'cmds-replies.deb'});\n"
            "const calls = [];\n"
            "for (const [cmd, args] of cases) calls.push(invoke(cmd, args), invoke(cmd, args));\n"
            "const pairs = await Promise.all(calls);\n"
            "const t0 = performance.now();\n"
            "const slow = invoke('lumvo_signin_mint', {access: 'cmds-access'})\n"
            "  .then((r) => Object.assign(r, {ms: performance.now() - t0}));\n"
            "const quick = await invoke('lumvo_app_ready', {});\n"
            "quick.ms = performance.now() - t0;\n"
            "return {pairs, quick, slow: await slow};" % json.dumps([[c, a] for c, a, _ in cases]))
        shell, _ = self.open_panel(panel_url(tag="replies", js=script))
        value = self.js_value("replies", timeout=60)
        for i, (cmd, args, expected) in enumerate(cases):
            with self.subTest(cmd=cmd):
                got = [outcome(r) for r in value["pairs"][2 * i:2 * i + 2]]
                self.assertEqual(sorted(got, key=repr), sorted(expected, key=repr))
        # The spawned mint answered after the inline call that was sent after it, once the service replied.
        quick, slow = value["quick"], value["slow"]
        self.assertEqual(outcome(quick), (True, None))
        self.assertEqual(outcome(slow), (False, "refused"))
        self.assertLess(quick["ms"], 1000)
        self.assertGreaterEqual(slow["ms"], 1900)
        self.assertEqual(len(self.standin.requests("/api/sso/ticket")), 1)
        self.assertEqual(len(shell.windows()), 1, "a refused address opened a window")
        for text in ("dropped without a reply", "not JSON", "threw"):
            self.assertNotIn(text, shell.stderr)


if __name__ == "__main__":
    unittest.main()
