#!/bin/sh
# Start-up time and peak memory of the installed shell against bare_window.
# Runs inside tools/sandbox/run, starting one unless it is already inside; options go to startup.py
# (see --help). QN_BIN, BARE_WINDOW or QN_BUILD name the programs.
# With --local only the baseline runs, on a local HTTP site, under the caller's own display
# (for example: xvfb-run -a bench/run_startup.sh --local).
set -eu
bench=$(cd "$(dirname "$0")" && pwd)
set -- ${QN_BIN:+--shell "$QN_BIN"} ${BARE_WINDOW:+--bare "$BARE_WINDOW"} "$@"
for arg in "$@"; do
  if [ "$arg" = "--local" ]; then exec /usr/bin/python3 "$bench/startup.py" "$@"; fi
done
if [ -n "${SANDBOX_DIR:-}" ] && [ -n "${STANDIN_LOG:-}" ]; then
  exec /usr/bin/python3 "$bench/startup.py" "$@"
fi
exec "$bench/../tools/sandbox/run" -- /usr/bin/python3 "$bench/startup.py" "$@"
