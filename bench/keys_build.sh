#!/usr/bin/env bash
# Building three key files (a LONG, a 20-character NOCASE string, a string and
# LONG composite) over 1,000,000 records, against `LC_ALL=C sort` of the same
# fixed-width key entries; and the builder's peak memory (max RSS), which must
# stay under 64 MiB. KEYS_BENCH_RECORDS sets the record count (default
# 1000000); KEYS_BENCH_10M=1 adds the peak-memory run at 10,000,000 records.
set -euo pipefail
BIN="$BUILD/bench_keys_build"
N=${KEYS_BENCH_RECORDS:-1000000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

now() { date +%s.%N; }
peak_kib() { /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F': ' '/Maximum resident/ {print $2}'; }

"$BIN" make "$work" "$N"
cat "$work/BENCH.DAT" "$work"/ANCHOR*.TXT >/dev/null  # both sides start from the page cache

t0=$(now)
"$BIN" build "$work" >/dev/null
t1=$(now)
for k in 1 2 3; do LC_ALL=C sort -o "$work/SORTED$k.TXT" "$work/ANCHOR$k.TXT"; done
t2=$(now)
awk -v n="$N" -v a="$t0" -v b="$t1" -v c="$t2" 'BEGIN {
  printf "keys_build: %d records, 3 key files: %.3f s; anchor LC_ALL=C sort of the same entries: %.3f s; ratio %.2f (target < 1)\n",
    n, b - a, c - b, (b - a) / (c - b) }'

rss=$(peak_kib "$BIN" build "$work")
printf 'keys_build: peak memory at %d records: %d KiB (target < 65536)\n' "$N" "$rss"
status=0
[ "$rss" -lt 65536 ] || status=1

if [ "${KEYS_BENCH_10M:-0}" = 1 ]; then
  rm -f "$work"/*
  "$BIN" make "$work" 10000000
  rm -f "$work"/ANCHOR*.TXT
  t0=$(now)
  rss=$(peak_kib "$BIN" build "$work")
  t1=$(now)
  awk -v r="$rss" -v a="$t0" -v b="$t1" 'BEGIN {
    printf "keys_build: peak memory at 10000000 records: %d KiB in %.1f s (target < 65536)\n", r, b - a }'
  [ "$rss" -lt 65536 ] || status=1
fi
exit $status
