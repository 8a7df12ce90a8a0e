"""Drives pages/window_driver.html one step at a time, and reads the window manager's view of a window.

A driven page polls the stand-in for its next step; a test hands it one by adding the route
/__window_step/TAG/N, so one shell serves a whole sequence of commands and checks in between."""

import json
import re
import subprocess

from harness import PANEL_HOST, wait_until

LOAD_TIMEOUT = 30.0


def driver_url(tag, host=PANEL_HOST, port=None):
    return "https://%s%s/pages/window_driver.html?tag=%s" % (host, ":%d" % port if port else "", tag)


class Page:
    """The driven page that reports with this tag."""

    def __init__(self, standin, tag):
        self.standin = standin
        self.tag = tag
        self.count = 0

    def send(self, cmd=None, args=None, js=None):
        """Hands the page its next step without waiting for it (for steps the page does not outlive)."""
        self.count += 1
        step = {"js": js} if js is not None else {"cmd": cmd, "args": {} if args is None else args}
        self.standin.route("/__window_step/%s/%d" % (self.tag, self.count), body=json.dumps(step))
        return self.count

    def step(self, cmd=None, args=None, js=None, timeout=20.0):
        """The page's report of its next step: {"ok": True, "value": ...} or {"ok": False, "error": ...}."""
        n = self.send(cmd, args, js)
        return self.standin.wait_report(kind="step", tag=self.tag, n=n, timeout=timeout)

    def call(self, cmd, args=None, timeout=20.0):
        """The value of a command that must succeed."""
        report = self.step(cmd, args, timeout=timeout)
        if not report["ok"]:
            raise AssertionError("%s from %s failed: %s" % (cmd, self.tag, report.get("error")))
        return report.get("value")

    def error(self, cmd, args=None, timeout=20.0):
        """The error text of a command that must fail."""
        report = self.step(cmd, args, timeout=timeout)
        if report["ok"]:
            raise AssertionError("%s from %s answered %r, expected an error" % (cmd, self.tag, report.get("value")))
        return report.get("error")

    def load(self, timeout=LOAD_TIMEOUT):
        return self.standin.wait_report(kind="load", tag=self.tag, timeout=timeout)

    def navigate(self, tag, host=PANEL_HOST, port=None):
        """Sends this page's window to the driver page on another host; returns that page once loaded."""
        self.send(js="location.href = %s; return null;" % json.dumps(driver_url(tag, host, port)))
        page = Page(self.standin, tag)
        page.load()
        return page


def _xprop_root(name):
    return subprocess.run(["xprop", "-root", "-notype", name], check=False, capture_output=True, text=True,
                          timeout=10).stdout


def workarea():
    """(x, y, width, height) of the first desktop's work area."""
    numbers = [int(n) for n in re.findall(r"-?\d+", _xprop_root("_NET_WORKAREA").split("=", 1)[1])]
    return tuple(numbers[:4])


def motif_decorations(window):
    """The decorations field of _MOTIF_WM_HINTS, or None when the window sets no decorations hint."""
    values = window.prop("_MOTIF_WM_HINTS")
    if not values or not int(values[0], 0) & 0x2:
        return None
    return int(values[2], 0)


def outer_geometry(window):
    """(x, y, width, height) of the window with the window manager's frame."""
    x, y, w, h = window.geometry()
    left, right, top, bottom = window.frame_extents() or (0, 0, 0, 0)
    return (x - left, y - top, w + left + right, h + top + bottom)


def centred_position(window):
    """Where the window's frame would stand if centred on the work area."""
    ax, ay, aw, ah = workarea()
    _, _, w, h = outer_geometry(window)
    return (ax + (aw - w) // 2, ay + (ah - h) // 2)


def wait_centred(window, timeout=10.0):
    """Waits until the window stands centred on the work area. Right after leaving maximised or full screen the
    window manager may not have put the frame back yet, so centring on the inner size alone (off by half the
    frame) passes too."""
    def centred():
        (x, y, _, _), (cx, cy) = outer_geometry(window), centred_position(window)
        left, right, top, bottom = window.frame_extents() or (0, 0, 0, 0)
        return abs(x - cx) <= (left + right) // 2 + 2 and abs(y - cy) <= (top + bottom) // 2 + 2
    try:
        wait_until(centred, timeout, message="%r centred" % window)
    except AssertionError as err:
        raise AssertionError("%s: its frame is at %s, centred would be %s"
                             % (err, outer_geometry(window), centred_position(window))) from None


def wait_size(window, size, timeout=10.0):
    try:
        wait_until(lambda: window.geometry()[2:] == tuple(size), timeout, message="%r at %s" % (window, size))
    except AssertionError as err:
        raise AssertionError("%s; it is at %s" % (err, window.geometry())) from None


def new_window(shell, known, timeout=LOAD_TIMEOUT):
    """The first window of the shell that is not among known."""
    return wait_until(lambda: next((w for w in shell.windows() if w not in known), None), timeout,
                      message="a new window of %s" % shell.name)
