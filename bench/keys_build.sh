#!/usr/bin/env bash
# Building three key files (a LONG, a 20-character NOCASE string, a string and
# LONG composite) over 1,000,000 records, against `LC_ALL=C sort` of the same
# fixed-width key entries; and the builder's peak memory (max RSS), which must
# stay under 64 MiB. KEYS_BENCH_RECORDS sets the record count (default
# 1000000); KEYS_BENCH_10M=1 adds the peak-memory run at 10,000,000 records.
set -euo pipefail
BIN="$BUILD/bench/bench_keys_build"
[ -x "$BIN" ] || BIN="$BUILD/bench_keys_build"
N=${KEYS_BENCH_RECORDS:-1000000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

peak_kib() { /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F': ' '/Maximum resident/ {print $2}'; }
# Wall and CPU seconds of a command, appended to a file as "wall cpu".
timed() { local out=$1; shift; /usr/bin/time -a -o "$out" -f "%e %U %S" "$@" >/dev/null; }

"$BIN" make "$work" "$N"
cat "$work/BENCH.DAT" "$work"/ANCHOR*.TXT >/dev/null  # both sides start from the page cache

timed "$work/ours.t" "$BIN" build "$work"
for k in 1 2 3; do timed "$work/anchor.t" env LC_ALL=C sort -o "$work/SORTED$k.TXT" "$work/ANCHOR$k.TXT"; done
awk -v n="$N" '
  FILENAME ~ /ours/ { ow += $1; oc += $2 + $3 }
  FILENAME ~ /anchor/ { aw += $1; ac += $2 + $3 }
  END {
    printf "keys_build: %d records, 3 key files: %.2f s (cpu %.2f s); anchor LC_ALL=C sort of the same entries: %.2f s (cpu %.2f s); ratio %.2f, cpu ratio %.2f (target < 1)\n",
      n, ow, oc, aw, ac, ow / aw, oc / ac }' "$work/ours.t" "$work/anchor.t"

rss=$(peak_kib "$BIN" build "$work")
printf 'keys_build: peak memory at %d records: %d KiB (target < 65536)\n' "$N" "$rss"
status=0
[ "$rss" -lt 65536 ] || status=1

if [ "${KEYS_BENCH_10M:-0}" = 1 ]; then
  rm -f "$work"/*
  "$BIN" make "$work" 10000000
  rm -f "$work"/ANCHOR*.TXT
  start=$(date +%s.%N)
  rss=$(peak_kib "$BIN" build "$work")
  awk -v r="$rss" -v a="$start" -v b="$(date +%s.%N)" 'BEGIN {
    printf "keys_build: peak memory at 10000000 records: %d KiB in %.1f s (target < 65536)\n", r, b - a }'
  [ "$rss" -lt 65536 ] || status=1
fi
exit $status
