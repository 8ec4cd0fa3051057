#!/usr/bin/env bash
# Record-level access through the DOS file services against raw pwrite/pread
# of the same records. FILE_BENCH_RECORDS sets the count (default 1000000).
set -euo pipefail
BIN="$BUILD/bench/bench_file_services"
[ -x "$BIN" ] || BIN="$BUILD/bench_file_services"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$BIN" "$work" "${FILE_BENCH_RECORDS:-1000000}" 100
