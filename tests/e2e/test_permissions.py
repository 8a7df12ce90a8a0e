"""The media permission rule seen by pages: location and microphone allowed to pages whose top page is on the
panel's host (any port), notifications denied there, everything denied elsewhere, and further windows left to
the web view's own refusal. The microphone is a real capture device: a PulseAudio server in the sandbox with a
sine-wave source, which WebKit finds through GStreamer's PulseAudio device provider."""

# e2e-timeout: 300

import json
import os
import shutil
import subprocess
import time
import unittest
from pathlib import Path

from harness import PANEL_HOST, PLATFORM_DOMAIN, ShellTestCase, wait_until
from window_driver import LOAD_TIMEOUT, Page, driver_url

# What the page sees for each kind of request: the geolocation outcome ("position" or "error CODE"), the
# answer of Notification.requestPermission() and the outcome of getUserMedia({audio: true}).
PROBE = """
const geo = await new Promise((done) => navigator.geolocation.getCurrentPosition(
  () => done("position"), (e) => done("error " + e.code), { timeout: 8000 }));
const notification = await Notification.requestPermission();
let mic;
try {
  const stream = await navigator.mediaDevices.getUserMedia({ audio: true });
  mic = "stream " + stream.getAudioTracks().length;
  stream.getTracks().forEach((t) => t.stop());
} catch (e) {
  mic = e.name;
}
return { geo: geo, notification: notification, mic: mic };
"""

GEO_PERMISSION_DENIED = "error 1"


def add_frame(host, tag):
    url = driver_url(tag, host)
    return ("const f = document.createElement('iframe'); f.allow = 'geolocation; microphone';"
            "f.src = %s; document.body.appendChild(f); return null;" % json.dumps(url))


class PulseAudio:
    """A PulseAudio server on this sandbox's XDG_RUNTIME_DIR whose only source is a 440 Hz sine wave."""

    def __init__(self):
        self.socket = Path(os.environ["XDG_RUNTIME_DIR"], "pulse", "native")
        log = open(Path(os.environ.get("SANDBOX_DIR", "/tmp"), "pulseaudio.log"), "wb")
        self.proc = subprocess.Popen(
            ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit", "--use-pid-file=no",
             "--load=module-native-protocol-unix", "--load=module-sine-source rate=48000"],
            stdin=subprocess.DEVNULL, stdout=log, stderr=log)
        log.close()
        wait_until(lambda: self.socket.exists() or self.proc.poll() is not None, 10, message="PulseAudio's socket")
        if self.proc.poll() is not None:
            raise AssertionError("PulseAudio ended at start with %s" % self.proc.returncode)

    def stop(self):
        self.proc.terminate()
        try:
            self.proc.wait(5)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


class MediaPermissions(ShellTestCase):
    @classmethod
    def setUpClass(cls):
        cls.pulse = PulseAudio() if shutil.which("pulseaudio") else None

    @classmethod
    def tearDownClass(cls):
        if cls.pulse:
            cls.pulse.stop()

    def check(self, seen, allowed):
        self.assertEqual(seen["notification"], "denied")
        if allowed:
            # No location provider runs here: an allowed request can still fail, but not as a refusal.
            self.assertNotEqual(seen["geo"], GEO_PERMISSION_DENIED)
        else:
            self.assertEqual(seen["geo"], GEO_PERMISSION_DENIED)
        if self.pulse is None:
            self.skipTest("no pulseaudio here: no capture device for the microphone request")
        self.assertEqual(seen["mic"], "stream 1" if allowed else "NotAllowedError")

    def probe(self, page):
        report = page.step(js=PROBE, timeout=30)
        self.assertTrue(report["ok"], report.get("error"))
        return report["value"]

    def open_main(self, tag):
        shell = self.start_shell([driver_url(tag)])
        shell.wait_window(timeout=LOAD_TIMEOUT)
        page = Page(self.standin, tag)
        page.load()
        return page

    def framed(self, current, tag, top_host, frame_host):
        """Sends current's window to the driver page on top_host with a frame of frame_host in it; returns
        (the top page, the frame's page)."""
        top = current.navigate(tag, top_host)
        self.assertTrue(top.step(js=add_frame(frame_host, tag + "-frame"))["ok"])
        frame = Page(self.standin, tag + "-frame")
        frame.load()
        return top, frame

    def test_the_top_page_host_decides(self):
        top = self.open_main("panel")
        # (case, how the page under test is reached from the current top page: (new top, page under test),
        # allowed)
        cases = [
            ("panel host", lambda p: (p, p), True),
            ("other host", lambda p: (p.navigate("other", "other.example"),) * 2, False),
            ("sibling subdomain", lambda p: (p.navigate("sibling", "x." + PLATFORM_DOMAIN),) * 2, False),
            ("panel host, other port", lambda p: (p.navigate("port", PANEL_HOST, 8443),) * 2, True),
            ("foreign frame in the panel", lambda p: self.framed(p, "top-panel", PANEL_HOST, "other.example"), True),
            ("panel frame in a foreign page", lambda p: self.framed(p, "top-other", "other.example", PANEL_HOST),
             False),
        ]
        for name, reach, allowed in cases:
            with self.subTest(name):
                top, under_test = reach(top)
                self.check(self.probe(under_test), allowed)

    def test_further_windows_keep_the_web_view_refusal(self):
        main = self.open_main("main")
        self.check(self.probe(main), True)
        main.call("lumvo_open_window", {"url": driver_url("further"), "label": "private-media"})
        further = Page(self.standin, "further")
        further.load()
        self.check(self.probe(further), False)


if __name__ == "__main__":
    unittest.main()
