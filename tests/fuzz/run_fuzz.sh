#!/bin/sh
# Builds one libFuzzer target with clang and runs it for a while.
#   run_fuzz.sh CLANGXX OUTPUT SECONDS SEED_DIR SOURCES... -- FLAGS...
# The seeds are copied, so the inputs the fuzzer adds stay in the build directory; a crash leaves
# its input there too (crash-*).
set -eu
clangxx=$1 out=$2 seconds=$3 seeds=$4
shift 4
sources=
while [ $# -gt 0 ] && [ "$1" != "--" ]; do sources="$sources $1"; shift; done
[ $# -gt 0 ] && shift
# shellcheck disable=SC2086
"$clangxx" -std=c++2b -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  "$@" $sources -o "$out"
corpus="$out.corpus"
mkdir -p "$corpus"
[ -d "$seeds" ] && cp -R "$seeds/." "$corpus/"
cd "$(dirname "$out")"
exec "$out" -max_total_time="$seconds" -print_final_stats=1 "$corpus"
