#!/usr/bin/env bash
# The file selection list opened in a folder of many files.
# FILE_LIST_BENCH_FILES sets the count (default 10000).
set -euo pipefail
BIN="$BUILD/bench/bench_file_list"
[ -x "$BIN" ] || BIN="$BUILD/bench_file_list"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$BIN" "$work" "${FILE_LIST_BENCH_FILES:-10000}" </dev/null
