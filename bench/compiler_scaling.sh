#!/usr/bin/env bash
# Compile time (processor time, best of three) of generated programs of 10,000, 100,000 and 1,000,000 lines.
# Anchor: `wc -l` over the same files. The compile must grow linearly: the
# 1,000,000-line compile takes at most 12 times the 100,000-line one.
set -euo pipefail
BIN="$BUILD/bench/bench_compiler_scaling"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
declare -A secs
for n in 10000 100000 1000000; do
  "$BIN" write "$work" "$n"
  best=""
  for run in 1 2 3; do
    t=$("$BIN" compile "$work" "$n")
    if [ -z "$best" ] || awk -v a="$t" -v b="$best" 'BEGIN{exit !(a<b)}'; then best=$t; fi
  done
  secs[$n]=$best
  anchor=""
  for run in 1 2 3; do
    s=$(date +%s.%N)
    wc -l "$work/G$n.TAL" > /dev/null
    e=$(date +%s.%N)
    t=$(awk -v s="$s" -v e="$e" 'BEGIN{printf "%.6f", e-s}')
    if [ -z "$anchor" ] || awk -v a="$t" -v b="$anchor" 'BEGIN{exit !(a<b)}'; then anchor=$t; fi
  done
  ratio=$(awk -v a="$best" -v b="$anchor" 'BEGIN{ if (b > 0) printf "%.1f", a/b; else print "n/a" }')
  echo "compile $n lines: ${best}s   wc -l: ${anchor}s   ratio to wc -l: ${ratio}"
done
growth=$(awk -v a="${secs[1000000]}" -v b="${secs[100000]}" 'BEGIN{printf "%.2f", a/b}')
echo "1,000,000 / 100,000 lines: ${growth} (limit 12)"
awk -v g="$growth" 'BEGIN{exit !(g <= 12)}'
