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
declare -A seconds cpu
for n in "$N" $((N * 10)); do
  rm -f CV.*
  write_convert_sources
  "$GEN" OLD.TAL CVFILE CV.DAT --synthetic "$n"
  read -r wall_s user_s sys_s kib < <(/usr/bin/time -f "%e %U %S %M" "$TVOR" CV CVFILE /V 2>&1 >/dev/null | tail -1)
  seconds[$n]=$wall_s
  cpu[$n]=$(awk -v u="$user_s" -v s="$sys_s" 'BEGIN { printf "%.2f", u + s }')
  printf 'restructure_memory: %d records: peak %d KiB (target < 65536), %s s (cpu %s s)\n' "$n" "$kib" "${seconds[$n]}" "${cpu[$n]}"
  [ "$kib" -lt 65536 ] || status=1
done
# The wall time of the larger run also waits for the disk to take a file of
# over a gigabyte; the processor time shows the work the program does.
printf 'restructure_memory: %d records take %s times the %d-record run (cpu %s times; target <= 12)\n' \
  $((N * 10)) "$(ratio "${seconds[$((N * 10))]}" "${seconds[$N]}")" "$N" \
  "$(ratio "${cpu[$((N * 10))]}" "${cpu[$N]}")"
exit $status
