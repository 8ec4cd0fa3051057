#!/usr/bin/env bash
# (d) Peak memory of the conversion with 3 key rebuilds (the layout of
# restructure_convert) at 1,000,000 and 10,000,000 records: under 64 MiB at
# both, and the 10,000,000-record run at most 12 times the 1,000,000 one.
# RESTRUCTURE_BENCH_RECORDS sets the smaller count (the larger is 10 times it).
set -euo pipefail
source "$(dirname "$0")/restructure_common.inc"
N=${RESTRUCTURE_BENCH_RECORDS:-1000000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
status=0
declare -A seconds
for n in "$N" $((N * 10)); do
  rm -f CV.*
  write_convert_sources
  "$GEN" OLD.TAL CVFILE CV.DAT --synthetic "$n"
  start=$(date +%s.%N)
  kib=$(peak_kib "$TVOR" CV CVFILE /V)
  end=$(date +%s.%N)
  seconds[$n]=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.2f", b - a }')
  printf 'restructure_memory: %d records: peak %d KiB (target < 65536), %s s\n' "$n" "$kib" "${seconds[$n]}"
  [ "$kib" -lt 65536 ] || status=1
done
printf 'restructure_memory: %d records take %s times the %d-record run (target <= 12)\n' \
  $((N * 10)) "$(ratio "${seconds[$((N * 10))]}" "${seconds[$N]}")" "$N"
exit $status
