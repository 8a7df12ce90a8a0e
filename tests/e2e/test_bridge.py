"""The desktop bridge in the real shell: the globals a panel page's first script sees, the "lumvo.tts.*"
messages from the page itself, from a platform frame and from foreign frames with the programs each one
starts, and the launcher guard that sends the window back to its own panel."""

# e2e-timeout: 400

import json
import time
import unittest

from bridge_helpers import CANCEL, LOAD_TIMEOUT, QUIET, WHICH, SpeechBin, open_driver, speak_runs
from harness import PANEL_ADDRESS, PANEL_HOST, PLATFORM_DOMAIN, ShellTestCase, wait_until

PANEL_ORIGIN = "https://" + PANEL_HOST
SENDER = "https://%s/pages/bridge_sender.html"


def speak(**fields):
    return dict(type="lumvo.tts.speak", **fields)


STOP = {"type": "lumvo.tts.stop"}
PING = {"type": "lumvo.tts.ping"}


class SpeechMessages(ShellTestCase):
    def test_first_script_sees_the_bridge_globals(self):
        seen = open_driver(self, SpeechBin()).globals
        self.assertEqual(seen["panel"], PANEL_ADDRESS)
        self.assertIs(seen["desktop"], True)
        self.assertIs(seen["bridge"], True)
        self.assertIs(seen["guard"], True)
        self.assertEqual(seen["scopeType"], "function")
        self.assertEqual(seen["scopeHome"], PANEL_ADDRESS, "the published guard decision sends /home back")

    def test_messages_from_the_panel_itself(self):
        speech = SpeechBin()
        driver = open_driver(self, speech)
        # Nothing is known to be available before the first probe answers.
        driver.step(post=STOP, via="self", expect=[])
        # Two pings at once: the second finds the probe running and gets no answer; one probe for the page.
        ping = driver.step(post=PING, via="self", times=2, expect=[WHICH])["n"]
        wait_until(lambda: driver.pongs(n=ping), 10, message="a pong")
        time.sleep(QUIET)
        self.assertEqual([p["origin"] for p in driver.pongs(n=ping)], [PANEL_ORIGIN])

        long_text = "  " + "a" * 398 + "b" * 52
        faces = "\U0001F600" * 250
        # (message fields, programs started)
        cases = [
            ({"text": "salam"}, speak_runs("0", "salam", "fa")),
            ({"text": "hello", "lang": "en-US", "rate": 0.5}, speak_runs("-50", "hello", "en")),
            ({"text": "schnell", "lang": "de", "rate": 1.5}, speak_runs("50", "schnell", "de")),
            ({"text": "top", "rate": 2}, speak_runs("100", "top", "fa")),
            ({"text": "zero", "rate": 0}, speak_runs("0", "zero", "fa")),
            ({"text": "over", "rate": 2.5}, speak_runs("0", "over", "fa")),
            ({"text": "worded", "rate": "fast"}, speak_runs("0", "worded", "fa")),
            ({"text": "nolang", "lang": ""}, speak_runs("0", "nolang", "")),
            ({"text": "numlang", "lang": 7}, speak_runs("0", "numlang", "fa")),
            ({"text": "-r 100 --help"}, speak_runs("0", "-r 100 --help", "fa")),
            # Cut to 400 UTF-16 units, then trimmed.
            ({"text": long_text}, speak_runs("0", "a" * 398, "fa")),
            ({"text": faces}, speak_runs("0", "\U0001F600" * 200, "fa")),
            ({"text": " \n\t \n"}, []),
            ({"text": " " * 400 + "tail"}, []),
            ({"text": 42}, []),
            ({}, []),
        ]
        for fields, runs in cases:
            with self.subTest(fields=json.dumps(fields)[:60]):
                driver.step(post=speak(**fields), via="self", expect=runs)
        driver.step(post=STOP, via="self", expect=[WHICH, CANCEL])
        driver.step(post={"type": "lumvo.tts.other"}, via="self", expect=[])
        driver.step(post={"type": "tts.speak", "text": "not ours"}, via="self", expect=[])
        self.assertEqual(driver.pongs(), driver.pongs(n=ping), "no pong but for the ping")

    def test_messages_from_frames(self):
        speech = SpeechBin()
        driver = open_driver(self, speech)
        trusted = "x." + PLATFORM_DOMAIN
        frames = {"trusted": trusted, "foreign": "other.example", "lookalike": "evil" + PLATFORM_DOMAIN}
        for name, host in frames.items():
            driver.step(frame=name, src=SENDER % host, expect=[])

        # A platform frame: the probe, a pong to the frame's own window, speech and stop.
        ping = driver.step(post=PING, via="trusted", expect=[WHICH])
        pong = wait_until(lambda: driver.pongs("frame-pong", n=ping["n"]), 10, message="the frame's pong")
        self.assertEqual([(p["_host"], p["origin"]) for p in pong], [(trusted, PANEL_ORIGIN)])
        self.assertEqual(driver.pongs(), [], "the pong goes to the sender, not the panel")
        driver.step(post=speak(text="from the platform", lang="fa-IR", rate=1.5), via="trusted",
                    expect=speak_runs("50", "from the platform", "fa"))
        driver.step(post=STOP, via="trusted", expect=[WHICH, CANCEL])

        # Foreign origins, and a host that only ends in the domain's letters: nothing runs, no answer.
        for name in ("foreign", "lookalike"):
            with self.subTest(frame=name):
                step = driver.step(post=PING, via=name, expect=[])
                driver.step(post=speak(text="from " + name), via=name, expect=[])
                driver.step(post=STOP, via=name, expect=[])
                self.assertEqual(driver.pongs("frame-pong", host=frames[name]), [])
                self.assertEqual(driver.pongs("frame-pong", n=step["n"]), [])

    def test_a_panel_page_with_an_opaque_origin_hears_itself(self):
        # Served with a sandbox policy, the panel's document has the origin "null" at the panel's address.
        speech = SpeechBin()
        driver = open_driver(self, speech, headers={"Content-Security-Policy": "sandbox allow-scripts"})
        ping = driver.step(post=PING, via="self", expect=[WHICH])["n"]
        # Answered to any origin: "null" is no origin a message can be addressed to.
        pongs = wait_until(lambda: driver.pongs(n=ping), 10, message="a pong to the opaque page")
        self.assertEqual([p["origin"] for p in pongs], ["null"])
        driver.step(post=speak(text="sandboxed", rate=1.5), via="self", expect=speak_runs("50", "sandboxed", "fa"))
        driver.step(post=STOP, via="self", expect=[WHICH, CANCEL])

    def test_without_a_speech_program_until_it_appears(self):
        speech = SpeechBin(with_speaker=False)
        driver = open_driver(self, speech)
        driver.step(post=PING, via="self", expect=[WHICH])
        driver.step(post=speak(text="nobody hears"), via="self", expect=[])
        driver.step(post=STOP, via="self", expect=[])
        # (command, arguments, answer, programs started)
        before = [
            ("tts_available", {}, {"ok": True, "value": False}, []),
            ("tts_speak", {"text": "still nobody"}, {"ok": False, "error": "no tts backend"}, [WHICH]),
            ("tts_stop", {}, {"ok": True, "value": None}, [WHICH]),
        ]
        after = [
            ("tts_available", {}, {"ok": True, "value": False}, []),
            ("tts_speak", {"text": "now heard", "lang": "en_US"}, {"ok": True, "value": None},
             speak_runs("0", "now heard", "en")),
            ("tts_stop", {}, {"ok": True, "value": None}, [WHICH, CANCEL]),
        ]
        for phase, cases in (("before", before), ("after", after)):
            if phase == "after":
                speech.install()
            for cmd, args, answer, runs in cases:
                with self.subTest(phase=phase, cmd=cmd):
                    done = driver.step(invoke=[cmd, args], expect=runs)
                    self.assertEqual({k: done.get(k) for k in answer}, answer)
        # The page's own probe said no: its messages still start nothing.
        driver.step(post=PING, via="self", expect=[])
        driver.step(post=speak(text="page still thinks not"), via="self", expect=[])
        self.assertEqual(driver.pongs(), [])


class LauncherGuard(ShellTestCase):
    START = ("/app/quillnest", PANEL_ADDRESS.split("?", 1)[1])

    def start_loop(self, step, routes=(), then=None):
        """Opens the panel, whose every load carries out step (go somewhere, or frame a page); the launcher
        page answers "/", "/home" and the paths of routes, and goes on to then when it is given."""
        self.standin.route("/app/quillnest", file="bridge_panel.html")
        for path, headers in (("/", None), ("/home", None)) + tuple(routes):
            self.standin.route(path, file="bridge_launcher.html", headers=headers)
        if then:
            self.standin.route("/bridge/then", body=then)
        self.standin.route("/bridge/step", body=json.dumps(dict(step, n=1)),
                           headers={"Content-Type": "application/json"})
        return self.start_shell(env=SpeechBin().env())

    def settled_loads(self, count):
        """The (path, query) of every page load once there are count of them and a quiet second followed."""
        def loads():
            return [(r["path"], r["query"]) for r in self.standin.requests()
                    if r["method"] == "GET" and not r["path"].startswith(("/bridge/", "/favicon", "/pages/report.js"))]
        wait_until(lambda: len(loads()) >= count, LOAD_TIMEOUT, message="%d page loads" % count)
        time.sleep(1.0)
        return loads()

    def test_returns_and_pages_left_alone(self):
        start = self.START
        root, home, deeper, other = ("/", ""), ("/home", ""), ("/app/quillnest/deeper", ""), ("/app/other", "")
        keep = ("/", "next=x")
        # (case, the panel's step, extra launcher routes, where a launcher goes next, every page load)
        cases = [
            ("root", {"go": "/"}, (), None, [start, root] * 4),
            ("home", {"go": "/home"}, (), None, [start, home] * 4),
            ("keep next", {"go": "/?next=x"}, (), None, [start, keep]),
            ("keep ticket", {"go": "/home?ticket=t"}, (), None, [start, ("/home", "ticket=t")]),
            ("below the panel", {"go": deeper[0]}, ((deeper[0], None),), None, [start, deeper]),
            ("framed root", {"frame": "launcher", "src": "/"}, (), None, [start, root]),
            # Reached from a launcher entry page: sent back by the referrer.
            ("after a launcher", {"go": "/?next=x"}, ((other[0], None),), other[0], [start, keep, other] * 4),
        ]
        for name, step, routes, then, expected in cases:
            with self.case(case=name):
                self.start_loop(step, routes, then)
                self.assertEqual(self.settled_loads(len(expected)), expected)
                last = self.standin.wait_report(kind="launcher", href=PANEL_ORIGIN + "%s%s" % (
                    expected[-1][0], "?" + expected[-1][1] if expected[-1][1] else ""))
                framed = "frame" in step
                self.assertIs(last["top"], not framed)
                self.assertIs(last["guard"], not framed, "the page scripts run in the main frame only")
                if then:
                    self.assertEqual(last["referrer"], PANEL_ORIGIN + "/?next=x")

    def test_address_counter_when_session_storage_is_unusable(self):
        # A document sandboxed by its own CSP has an opaque origin: its session storage throws.
        sandboxed = {"Content-Security-Policy": "sandbox allow-scripts"}
        self.start_loop({"go": "/", "carry": True}, (("/", sandboxed),))
        path, query = self.START
        expected = [(path, query), ("/", ""), (path, query + "&lvb=1"), ("/", "lvb=1"),
                    (path, query + "&lvb=2"), ("/", "lvb=2")]
        self.assertEqual(self.settled_loads(len(expected)), expected)
        last = self.standin.wait_report(kind="launcher", href=PANEL_ORIGIN + "/?lvb=2")
        self.assertEqual(last["storage"], "throws")


if __name__ == "__main__":
    unittest.main()
