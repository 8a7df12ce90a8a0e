#!/usr/bin/python3
"""Round trip of the page command lumvo_app_ready through the shell (page API, access check,
dispatcher, reply), against the raw script-message round trip of bare_window in the same run.

The page makes its calls one after the other: a warm-up, a pause, --calls timed calls in batches of
--batch, a pause. Two measures, the same for both programs:
  native  reply_clock.so, preloaded into the program, stamps every script-message reply it sends;
          in a sequential run the time between two replies is one full round trip. The pauses
          split the stamps; the run of at least --calls replies is the timed one. bare_window's own
          receipt-to-receipt figure is printed beside it as a cross-check.
  page    performance.now() around each batch (WebKit's clock moves in 1 ms steps, so single calls
          cannot be timed in the page), divided by the batch size: a mean per call per batch.
"""

import argparse
import contextlib
import re
import struct
import sys
import time
from pathlib import Path

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, str(Path(__file__).resolve().parent))
import benchlib as bl  # noqa: E402

GAP_US = 150_000  # the page pauses 300 ms around the timed calls


def read_stamps(program, log: Path, timeout=5.0):
    """Asks the preloaded clock for its stamps; None when it cannot deliver them."""
    request = Path(str(log) + ".request")
    request.touch()
    deadline = time.time() + timeout
    while time.time() < deadline:
        if log.exists() and not request.exists():
            data = log.read_bytes()
            return list(struct.unpack("<%dq" % (len(data) // 8), data[: len(data) // 8 * 8]))
        if program.process.poll() is not None:
            break
        time.sleep(0.05)
    return None


def timed_intervals(stamps, calls):
    """Intervals (µs) inside the run of consecutive replies that holds the timed calls."""
    runs, current = [], []
    for stamp in stamps or []:
        if current and stamp - current[-1] > GAP_US:
            runs.append(current)
            current = []
        current.append(stamp)
    if current:
        runs.append(current)
    timed = [run for run in runs if len(run) >= calls]
    if not timed:
        return None
    run = max(timed, key=len)
    return [b - a for a, b in zip(run, run[1:])]


def measure_once(site, name, argv, work, args):
    before = len(site.reports())
    log_name = "reply-stamps-%d" % time.monotonic_ns()
    log = work / log_name
    env = {"LD_PRELOAD": args.reply_clock, "LV_REPLY_CLOCK_LOG": str(log)}
    program = bl.Program(argv, work, name, env)
    try:
        report = bl.wait_report(site, "invoke", before, args.timeout, program.process)
        if report is None or report.get("error"):
            why = report.get("error") if report else "no report within %.0f s" % args.timeout
            print("%s: %s; its last lines:\n%s" % (name, why, program.stderr_tail()))
            return None
        stamps = read_stamps(program, log)
    finally:
        program.stop()
    own = re.search(r"^roundtrip calls=(\d+) median_us=([0-9.]+) p99_us=([0-9.]+)$", program.stdout(), re.M)
    program.remove_profile()
    for leftover in (log, Path(str(log) + ".request"), Path(str(log) + ".part")):
        leftover.unlink(missing_ok=True)
    per_call = [ms * 1000.0 / report["batch"] for ms in report["batches_ms"]]
    return {
        "kind": report.get("kind"),
        "native": timed_intervals(stamps, args.calls),
        "page": per_call,
        "own": (float(own.group(2)), float(own.group(3))) if own else None,
    }


def summary(name, runs):
    native = [v for r in runs if r["native"] for v in r["native"]]
    page = [v for r in runs for v in r["page"]]
    figures = {"page_median": bl.median(page), "page_max": max(page)}
    print("  %-12s (%s)" % (name, runs[0]["kind"]))
    if native:
        figures["median"], figures["p99"] = bl.median(native), bl.percentile(native, 0.99)
        print("    native: %d round trips, median %.1f us, p99 %.1f us, max %.1f us"
              % (len(native), figures["median"], figures["p99"], max(native)))
    else:
        print("    native: no reply stamps (the preloaded clock saw no script-message replies)")
    print("    page:   %d batches, per call median %.1f us, slowest batch %.1f us per call"
          % (len(page), figures["page_median"], figures["page_max"]))
    own = [r["own"] for r in runs if r["own"]]
    if own:
        print("    its own receipt-to-receipt figure: median %.1f us, p99 %.1f us"
              % (bl.median([o[0] for o in own]), bl.median([o[1] for o in own])))
    return figures


def run_all(site, programs, work, args):
    """Results by program name, or None when a start failed."""
    results = {name: [] for name, _ in programs}
    for round_index in range(args.runs):
        order = programs if round_index % 2 == 0 else list(reversed(programs))
        for name, argv in order:
            result = measure_once(site, name, argv, work, args)
            if result is None:
                return None
            results[name].append(result)
    return results


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--runs", type=int, default=3, help="starts of each program, alternating")
    parser.add_argument("--calls", type=int, default=10000, help="timed calls per start")
    parser.add_argument("--batch", type=int, default=1000, help="calls per page-timed batch")
    parser.add_argument("--warm", type=int, default=500, help="untimed calls first")
    parser.add_argument("--shell", default=bl.default_shell(), help="the installed shell (QN_BIN)")
    parser.add_argument("--bare", default=bl.default_bare(), help="the bare_window program")
    parser.add_argument("--reply-clock", default=bl.default_reply_clock(), help="reply_clock.so")
    parser.add_argument("--timeout", type=float, default=180.0, help="seconds to wait for one start's report")
    parser.add_argument("--local", action="store_true", help="bare_window alone, on a local HTTP site")
    args = parser.parse_args()
    if args.calls % args.batch:
        parser.error("--calls must be a multiple of --batch")

    if not (bl.require(args.bare, "bare_window") and bl.require(args.reply_clock, "reply_clock.so")):
        return 1
    site = bl.open_site(args.local)
    bl.serve_panel(site, "invoke.html", WARM=args.warm, BATCHES=args.calls // args.batch, BATCH=args.batch,
                   DELAY_MS=1000)
    programs = [("bare_window", [args.bare, "--roundtrip", site.panel_url])]
    if args.local:
        print("shell: not started (--local has no platform host names or TLS)")
    elif bl.require(args.shell, "shell"):
        programs.append(("shell", [args.shell]))
    with bl.work_dir("invoke") as work, contextlib.closing(site):
        results = run_all(site, programs, work, args)
    if results is None:
        return 1

    print("invoke round trip: %d starts of each program, %d timed calls per start" % (args.runs, args.calls))
    figures = {name: summary(name, runs) for name, runs in results.items()}
    if "shell" in figures:
        bare, shell = figures["bare_window"], figures["shell"]
        if "median" in shell and "median" in bare:
            print("shell / bare_window, native: median %s, p99 %s (goal <= 1.2x); shell p99 %.3f ms (goal < 1 ms)"
                  % (bl.ratio(shell["median"], bare["median"]), bl.ratio(shell["p99"], bare["p99"]),
                     shell["p99"] / 1000.0))
        print("shell / bare_window, page batches: median %s" % bl.ratio(shell["page_median"], bare["page_median"]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
