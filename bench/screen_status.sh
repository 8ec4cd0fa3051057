#!/usr/bin/env bash
# Status texts updated for every record, on a terminal against the grid alone.
# SCREEN_BENCH_RECORDS sets the count (default 1000000).
set -euo pipefail
BIN="$BUILD/bench/bench_screen_status"
[ -x "$BIN" ] || BIN="$BUILD/bench_screen_status"
"$BIN" "${SCREEN_BENCH_RECORDS:-1000000}" </dev/null  # never the caller's terminal as keyboard
