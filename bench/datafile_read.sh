#!/usr/bin/env bash
# Reads every record of a 1,000,000-record file of 100-byte records through
# record access. Anchor: `cat FILE > /dev/null` of the same file in this run.
# Target: at most 1.5 times the anchor. Each is the best of five warm runs.
set -euo pipefail
BIN="$BUILD/bench/bench_datafile_read"
[ -x "$BIN" ] || BIN="$BUILD/bench_datafile_read"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$BIN" make "$work" 1000000
file="$work/BENCH.DAT"
cat "$file" > /dev/null
best() { sort -n | head -1; }
# Wall time of a command in seconds.
timed() { local s e; s=$(date +%s%N); "$@" > /dev/null; e=$(date +%s%N); awk -v d=$((e - s)) 'BEGIN { printf "%.6f\n", d / 1e9 }'; }
anchor=$(for i in 1 2 3 4 5; do timed cat "$file"; done | best)
ours=$(for i in 1 2 3 4 5; do timed "$BIN" read "$work"; done | best)
ratio=$(awk -v a="$anchor" -v o="$ours" 'BEGIN { printf "%.4f", o / a }')
printf 'datafile_read: %d records of 100 bytes (%s bytes)\n' 1000000 "$(stat -c %s "$file")"
printf '  record access  %.4f s\n  anchor cat     %.4f s\n  ratio          %.2f (target <= 1.50)\n' "$ours" "$anchor" "$ratio"
awk -v r="$ratio" 'BEGIN { exit (r <= 1.5) ? 0 : 1 }'
