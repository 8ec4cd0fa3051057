#!/usr/bin/env bash
# Rewriting 1,000,000 100-byte records with an unchanged layout and a changed
# owner key (every record unscrambled and scrambled again), against the
# anchor `cat` of the same input file into a new file in the same folder.
# Target: at most 2 times the anchor. Best of three runs each.
set -euo pipefail
COUNT=${CONVERT_BENCH_RECORDS:-1000000}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

now() { date +%s.%N; }
best_convert=""
for run in 1 2 3; do
  rm -f "$dir/OUT.DAT"
  t=$("$BUILD/bench/bench_convert_records" "$dir" "$COUNT" rewrite | awk '/convert_seconds/ {print $2}')
  best_convert=$(awk -v a="$best_convert" -v b="$t" 'BEGIN {print (a == "" || b < a) ? b : a}')
done
best_cat=""
for run in 1 2 3; do
  rm -f "$dir/CAT.OUT"
  start=$(now)
  cat "$dir/IN.DAT" > "$dir/CAT.OUT"
  t=$(awk -v s="$start" -v e="$(now)" 'BEGIN {printf "%.3f", e - s}')
  best_cat=$(awk -v a="$best_cat" -v b="$t" 'BEGIN {print (a == "" || b < a) ? b : a}')
done
size=$(stat -c %s "$dir/IN.DAT")
echo "records: $COUNT of 100 bytes ($size bytes in the file)"
echo "convert (owner key changed): ${best_convert}s"
echo "anchor cat: ${best_cat}s"
awk -v c="$best_convert" -v a="$best_cat" 'BEGIN {r = c / (a > 0 ? a : 0.001); printf "ratio to cat: %.2f (target <= 2.00) %s\n", r, (r <= 2.0 ? "ok" : "OVER")}'
