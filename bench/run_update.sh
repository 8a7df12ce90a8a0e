#!/bin/sh
# An installer handed to the shell in 1 MiB chunks against base64 -d, as a whole and for the shell's
# own decode-and-append alone (bench/update_append); memory at 8 and 64 MiB.
# Runs inside tools/sandbox/run, starting one unless it is already inside; options go to update.py
# (see --help). QN_BIN or QN_BUILD names the shell; UPDATE_APPEND or QN_BUILD the native harness.
# With --local only the baseline runs, on a local HTTP site, under the caller's own display
# (for example: xvfb-run -a bench/run_update.sh --local).
set -eu
bench=$(cd "$(dirname "$0")" && pwd)
set -- ${QN_BIN:+--shell "$QN_BIN"} "$@"
for arg in "$@"; do
  if [ "$arg" = "--local" ]; then exec /usr/bin/python3 "$bench/update.py" "$@"; fi
done
if [ -n "${SANDBOX_DIR:-}" ] && [ -n "${STANDIN_LOG:-}" ]; then
  exec /usr/bin/python3 "$bench/update.py" "$@"
fi
exec "$bench/../tools/sandbox/run" -- /usr/bin/python3 "$bench/update.py" "$@"
