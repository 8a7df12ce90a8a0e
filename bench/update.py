#!/usr/bin/python3
"""The self-update hand-over: a page passes an installer of --sizes MiB to the running shell in
1 MiB pieces (lumvo_update_begin, then lumvo_update_chunk with base64 text), against `base64 -d` of
the same data into a file in the same run; and the shell's peak memory at each size.

Two figures against `base64 -d`: (a) the whole hand-over as the page sees it, which includes the
page-to-native transport (JavaScript string, WebKit message, JSON); (b) the shell's own
decode-and-append cost alone: bench/update_append runs the update commands' own code (the shell's
update_begin and update_chunk, built from the same sources) natively on the same base64 piece,
the same number of times, into a file in the same folder.

Each size gets its own fresh start of the shell. The page fetches one random 1 MiB piece as base64
and sends it again and again; it times the hand-over with performance.now(), from before the begin
call to the last chunk's reply. The file that the shell wrote is checked (size and SHA-256) against
the data. Memory: PSS every 0.05 s of the shell's process and of its whole tree, idle (after the
page's "ready", before the hand-over) and at the peak during the hand-over. The shell keeps no part
of the download between chunks, so its peak must not grow with the size.
"""

import argparse
import base64
import hashlib
import os
import subprocess
import sys
import time
from pathlib import Path

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, str(Path(__file__).resolve().parent))
import benchlib as bl  # noqa: E402

CHUNK = 1 << 20
FILENAME = "lumvo-bench-update.AppImage"
APPEND = "update_append"


def baseline(chunk: bytes, count: int, work: Path, repeats: int = 3) -> float:
    """Median seconds of `base64 -d` turning the whole data's base64 text into a file."""
    text = work / ("data-%d.b64" % count)
    out = work / ("data-%d.bin" % count)
    with open(text, "wb") as f:
        f.write(base64.b64encode(chunk * count))
    times = []
    for _ in range(repeats):
        with open(out, "wb") as sink:
            started = time.perf_counter()
            subprocess.run(["base64", "-d", str(text)], stdout=sink, check=True)
            times.append(time.perf_counter() - started)
    if out.stat().st_size != CHUNK * count:
        raise SystemExit("base64 -d wrote %d bytes, not %d" % (out.stat().st_size, CHUNK * count))
    text.unlink()
    out.unlink()
    return bl.median(times)


def decode_append(chunk: bytes, count: int, work: Path, program: str, repeats: int = 3):
    """Median seconds and peak RSS (KiB) of the shell's own decode-and-append of count pieces."""
    piece = work / "piece.b64"
    piece.write_bytes(base64.b64encode(chunk))
    folder = work / "append"
    folder.mkdir(mode=0o700, exist_ok=True)
    done = subprocess.run([program, str(piece), str(count), str(folder), str(repeats)],
                          capture_output=True, text=True, check=False)
    if done.returncode != 0:
        raise SystemExit("update_append failed: %s" % done.stderr.strip())
    figures = [line.split() for line in done.stdout.splitlines()]
    times = [float(value) for key, value in figures if key == "seconds"]
    rss = [int(value) for key, value in figures if key == "max_rss_kib"]
    piece.unlink()
    return bl.median(times), rss[0]


def file_digest(path: Path) -> str:
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


def hand_over(site, shell, chunk, count, work, args):
    bl.serve_panel(site, "update.html", CHUNKS=count, CHUNK_BYTES=CHUNK, FILENAME=FILENAME, IDLE_MS=1000)
    before = len(site.reports())
    program = bl.Program([shell], work, "shell-%dM" % count)
    sampler = program.sample_memory(0.05)
    try:
        ready = bl.wait_report(site, "update-ready", before, args.timeout, program.process)
        done = ready and bl.wait_report(site, "update", before, args.timeout, program.process)
        if not done or done.get("error"):
            why = done.get("error") if done else "no report within %.0f s" % args.timeout
            print("shell (%d MiB): %s; its last lines:\n%s" % (count, why, program.stderr_tail()))
            return None
        time.sleep(0.3)
    finally:
        program.stop()
    idle_root, idle_tree, _ = sampler.peak(ready["t"] / 1000.0, done["t0"] / 1000.0)
    peak_root, peak_tree, _ = sampler.peak(done["t0"] / 1000.0, done["t1"] / 1000.0 + 0.3)
    written = Path(done["path"])
    expected = hashlib.sha256(chunk * count).hexdigest()
    intact = written.is_file() and written.stat().st_size == CHUNK * count and file_digest(written) == expected
    program.remove_profile()
    return {"seconds": done["ms"] / 1000.0, "received": done["received"], "intact": intact,
            "idle_root": idle_root, "idle_tree": idle_tree, "peak_root": peak_root, "peak_tree": peak_tree}


def hand_over_all(args, chunk, sizes, work):
    """Results by size, or None when a hand-over failed."""
    site = bl.open_site(False)
    try:
        site.serve("/bench/update-chunk", base64.b64encode(chunk).decode("ascii"), "text/plain; charset=us-ascii")
        results = {}
        for count in sizes:
            result = hand_over(site, args.shell, chunk, count, work, args)
            if result is None:
                return None
            results[count] = result
        return results
    finally:
        site.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--sizes", default="8,64", help="installer sizes in MiB, comma-separated")
    parser.add_argument("--shell", default=bl.default_shell(), help="the installed shell (QN_BIN)")
    parser.add_argument("--timeout", type=float, default=300.0, help="seconds to wait for one hand-over")
    parser.add_argument("--append", default=os.environ.get("UPDATE_APPEND") or str(bl.build_dir() / "bench" / APPEND),
                        help="the native harness (UPDATE_APPEND, else QN_BUILD/bench/update_append)")
    parser.add_argument("--local", action="store_true", help="the base64 -d baseline alone")
    args = parser.parse_args()
    sizes = [int(s) for s in args.sizes.split(",") if s]

    with bl.work_dir("update") as work:
        chunk = os.urandom(CHUNK)
        baselines = {count: baseline(chunk, count, work) for count in sizes}
        own = {}
        if bl.require(args.append, "update_append"):
            own = {count: decode_append(chunk, count, work, args.append) for count in sizes}
        results = {}
        if args.local:
            print("shell: not started (--local has no platform host names or TLS)")
        elif bl.require(args.shell, "shell"):
            results = hand_over_all(args, chunk, sizes, work)
    if results is None:
        return 1

    print("(b) the shell's own decode-and-append (its update code run natively, 1 MiB pieces) against base64 -d")
    for count in sizes:
        if count in own:
            seconds, rss = own[count]
            print("  %3d MiB: base64 -d %.3f s; decode-and-append %.3f s (%s, goal at most 2.00x); peak RSS %s"
                  % (count, baselines[count], seconds, bl.ratio(seconds, baselines[count]), bl.mib(rss)))
    if len(own) >= 2:
        print("  peak RSS %d MiB / %d MiB: %s" % (max(own), min(own), bl.ratio(own[max(own)][1], own[min(own)][1])))
    print("(a) the whole hand-over in 1 MiB pieces (base64 over the invoke channel, page to reply) against base64 -d")
    for count in sizes:
        line = "  %3d MiB: base64 -d %.3f s" % (count, baselines[count])
        r = results.get(count)
        if r:
            line += ("; shell %.3f s (%s), file %s\n"
                     "           shell process PSS idle %s, peak %s (+%s); tree idle %s, peak %s (+%s)"
                     % (r["seconds"], bl.ratio(r["seconds"], baselines[count]),
                        "intact" if r["intact"] else "WRONG (size or content differs)",
                        bl.mib(r["idle_root"]), bl.mib(r["peak_root"]), bl.mib(r["peak_root"] - r["idle_root"]),
                        bl.mib(r["idle_tree"]), bl.mib(r["peak_tree"]), bl.mib(r["peak_tree"] - r["idle_tree"])))
        print(line)
    if len(results) >= 2:
        small, large = results[min(results)], results[max(results)]
        print("peak memory %d MiB / %d MiB: shell process %s, process tree %s (must stay about 1.00x)"
              % (max(results), min(results), bl.ratio(large["peak_root"], small["peak_root"]),
                 bl.ratio(large["peak_tree"], small["peak_tree"])))
    return 0


if __name__ == "__main__":
    sys.exit(main())
