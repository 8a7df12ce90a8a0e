#!/bin/sh
# Round trip of lumvo_app_ready through the shell against bare_window's raw round trip.
# Runs inside tools/sandbox/run, starting one unless it is already inside; options go to invoke.py
# (see --help). QN_BIN, BARE_WINDOW, REPLY_CLOCK or QN_BUILD name the programs.
# With --local only the baseline runs, on a local HTTP site, under the caller's own display
# (for example: xvfb-run -a bench/run_invoke.sh --local).
set -eu
bench=$(cd "$(dirname "$0")" && pwd)
set -- ${QN_BIN:+--shell "$QN_BIN"} ${BARE_WINDOW:+--bare "$BARE_WINDOW"} ${REPLY_CLOCK:+--reply-clock "$REPLY_CLOCK"} "$@"
for arg in "$@"; do
  if [ "$arg" = "--local" ]; then exec /usr/bin/python3 "$bench/invoke.py" "$@"; fi
done
if [ -n "${SANDBOX_DIR:-}" ] && [ -n "${STANDIN_LOG:-}" ]; then
  exec /usr/bin/python3 "$bench/invoke.py" "$@"
fi
exec "$bench/../tools/sandbox/run" -- /usr/bin/python3 "$bench/invoke.py" "$@"
