#!/usr/bin/python3
"""Start-up time and peak memory of the shell, against a bare WebKitGTK window in the same run.

Both programs open the same stand-in page, each start with fresh profile folders, alternating, after
one uncounted warm-up start of each. Load time: the page reports Date.now() from its "load" event to
the stand-in, and the runner subtracts the wall-clock time it took just before starting the program
(the same clock: one machine). bare_window also prints its own native "load-finished" figure, shown
as a cross-check. Memory: the PSS of the program and of every process below it (WebKit's web and
network processes among them), read from /proc/PID/smaps_rollup every 0.1 s from the start until
--settle seconds after the load; the peak of the sum is the figure.
"""

import argparse
import contextlib
import re
import sys
import time
from pathlib import Path

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, str(Path(__file__).resolve().parent))
import benchlib as bl  # noqa: E402


def start_once(site, name, argv, work, args, extra_env):
    before = len(site.reports())
    program = bl.Program(argv, work, name, extra_env)
    sampler = program.sample_memory(0.1)
    try:
        report = bl.wait_report(site, "startup", before, args.timeout, program.process)
        if report is None:
            print("%s: no load report within %.0f s (exit status %s); its last lines:\n%s"
                  % (name, args.timeout, program.process.poll(), program.stderr_tail()))
            return None
        time.sleep(args.settle)
    finally:
        program.stop()
    root_peak, tree_peak, names = sampler.peak()
    native = re.search(r"^load-finished ([0-9.]+)$", program.stdout(), re.M)
    program.remove_profile()
    return {
        "load": report["load_ms"] / 1000.0 - program.started,
        "native": float(native.group(1)) if native else None,
        "root_kib": root_peak,
        "tree_kib": tree_peak,
        "names": names,
        "desktop": report.get("desktop"),
    }


def summary(name, runs):
    loads = [r["load"] for r in runs]
    print("  %-12s load median %.3f s  (min %.3f, max %.3f)   peak PSS: tree %s, main process %s"
          % (name, bl.median(loads), min(loads), max(loads),
             bl.mib(bl.median([r["tree_kib"] for r in runs])), bl.mib(bl.median([r["root_kib"] for r in runs]))))
    natives = [r["native"] for r in runs if r["native"] is not None]
    if natives:
        print("  %-12s its own load-finished figure: median %.3f s" % ("", bl.median(natives)))
    last = runs[-1]["names"]
    print("  %-12s tree at the peak of the last start: %s" % (
        "", ", ".join("%s %s" % (n, bl.mib(k)) for n, k in sorted(last.items(), key=lambda x: -x[1]))))


def run_all(site, programs, work, args):
    """Counted results by program name, or None when a start failed."""
    results = {name: [] for name, _, _ in programs}
    for round_index in range(args.runs + 1):
        order = programs if round_index % 2 == 0 else list(reversed(programs))
        for name, argv, env in order:
            result = start_once(site, name, argv, work, args, env)
            if result is None:
                return None
            if round_index > 0:
                results[name].append(result)
    return results


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--runs", type=int, default=10, help="counted starts of each program")
    parser.add_argument("--shell", default=bl.default_shell(), help="the installed shell (QN_BIN)")
    parser.add_argument("--bare", default=bl.default_bare(), help="the bare_window program")
    parser.add_argument("--settle", type=float, default=1.5, help="seconds sampled after the load")
    parser.add_argument("--timeout", type=float, default=30.0, help="seconds to wait for one load")
    parser.add_argument("--signin", choices=["default", "off"], default="default",
                        help="off starts the shell with LUMVO_SHARED_SIGNIN=0")
    parser.add_argument("--local", action="store_true", help="bare_window alone, on a local HTTP site")
    args = parser.parse_args()

    if not bl.require(args.bare, "bare_window"):
        return 1
    site = bl.open_site(args.local)
    site.serve(bl.PANEL_PATH, bl.page("startup.html"))
    programs = [("bare_window", [args.bare, site.panel_url], {})]
    shell_env = {"LUMVO_SHARED_SIGNIN": "0"} if args.signin == "off" else {}
    if args.local:
        print("shell: not started (--local has no platform host names or TLS)")
    elif bl.require(args.shell, "shell"):
        programs.append(("shell", [args.shell], shell_env))
    with bl.work_dir("startup") as work, contextlib.closing(site):
        results = run_all(site, programs, work, args)
    if results is None:
        return 1

    print("start-up: %d fresh-profile starts of each program (plus one uncounted warm-up start each)" % args.runs)
    print("  page %s, shared sign-in %s" % (site.panel_url, args.signin))
    for name, runs in results.items():
        summary(name, runs)
    if "shell" in results:
        bare, shell = results["bare_window"], results["shell"]
        if not all(r["desktop"] for r in shell):
            print("  warning: the shell's page did not see __LUMVO_DESKTOP__")
        load_ratio = bl.ratio(bl.median([r["load"] for r in shell]), bl.median([r["load"] for r in bare]))
        mem_ratio = bl.ratio(bl.median([r["tree_kib"] for r in shell]), bl.median([r["tree_kib"] for r in bare]))
        print("shell / bare_window: load time %s, peak PSS of the process tree %s (goal <= 1.10x each)"
              % (load_ratio, mem_ratio))
    return 0


if __name__ == "__main__":
    sys.exit(main())
