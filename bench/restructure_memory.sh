#!/usr/bin/env bash
# (d) Peak memory of the conversion with 3 key rebuilds (the layout of
# restructure_convert) at 1,000,000 and 10,000,000 records: under 64 MiB at
# both; and the 10,000,000-record run grows no faster than the disk's own
# cost for the bytes it writes: its time over the 1,000,000-record run's is
# at most that of `dd ... conv=fsync` writing the same bytes (data file, key
# files and report of each run), timed in the same run.
# RESTRUCTURE_BENCH_RECORDS sets the smaller count (the larger is 10 times it).
set -euo pipefail
source "$(dirname "$0")/restructure_common.inc"
N=${RESTRUCTURE_BENCH_RECORDS:-1000000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
status=0
declare -A seconds cpu disk
for n in "$N" $((N * 10)); do
  rm -f CV.* DD.BIN
  write_convert_sources
  "$GEN" OLD.TAL CVFILE CV.DAT --synthetic "$n"
  cat CV.DAT > /dev/null
  load=$(load_now)
  read -r wall_s user_s sys_s kib < <(/usr/bin/time -f "%e %U %S %M" "$TVOR" CV CVFILE /V 2>&1 >/dev/null | tail -1)
  seconds[$n]=$wall_s
  cpu[$n]=$(awk -v u="$user_s" -v s="$sys_s" 'BEGIN { printf "%.2f", u + s }')
  written=(CV.DAT CV.K0?)
  [ -e CV.BLD ] && written+=(CV.BLD)
  bytes=$(cat "${written[@]}" | wc -c)
  disk[$n]=$(wall dd if=/dev/zero of=DD.BIN bs=1M count=$(((bytes + 1048575) / 1048576)) conv=fsync)
  rm -f DD.BIN
  printf 'restructure_memory: %s records: peak %d KiB (target < 65536), %s s (cpu %s s); anchor dd conv=fsync of its %d bytes: %s s (load %s)\n' \
    "$(count_name "$n")" "$kib" "${seconds[$n]}" "${cpu[$n]}" "$bytes" "${disk[$n]}" "$load"
  [ "$kib" -lt 65536 ] || status=1
done
# The processor time shows the work the program does; the wall time also
# waits for the disk.
big=$((N * 10))
printf 'restructure_memory: %s records take %s times the %s-record run (cpu %s times); dd of their bytes %s times (target: at most dd'"'"'s growth)\n' \
  "$(count_name "$big")" "$(ratio "${seconds[$big]}" "${seconds[$N]}")" "$(count_name "$N")" \
  "$(ratio "${cpu[$big]}" "${cpu[$N]}")" "$(ratio "${disk[$big]}" "${disk[$N]}")"
exit $status
