#!/usr/bin/env bash
# tvdump --verify of a 1,000,000-record family with three key files (the
# 12-field layout of the restructure benchmarks: a LONG key, a 20-character
# NOCASE string key, a string and LONG composite), against the restructure
# that made that family (tvor CV CVFILE /V from the old layout), timed in the
# same pass. Target: ratio <= 1. TVDUMP_BENCH_RECORDS sets the record count;
# TVDUMP_BENCH_RUNS the paired runs (default 7) whose medians are compared.
set -euo pipefail
source "$(dirname "$0")/restructure_common.inc"
DUMP="$BUILD/tvdump"
[ -x "$DUMP" ] || { echo "tvdump bench: build first" >&2; exit 1; }
N=${TVDUMP_BENCH_RECORDS:-1000000}
runs=${TVDUMP_BENCH_RUNS:-7}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
write_convert_sources
"$GEN" OLD.TAL CVFILE INPUT.DAT --synthetic "$N"
status=0
for mode in "${CPU_MODES[@]}"; do
  label=${mode%%:*}
  pin=${mode#*:}
  load=$(load_now)
  ours=() anchor=()
  for ((r = 0; r < runs; r++)); do
    rm -f CV.DAT CV.K0?
    fresh_copy INPUT.DAT CV.DAT  # the restructure starts from the page cache
    anchor+=("$(wall $pin "$TVOR" CV CVFILE /V)")
    ours+=("$(wall $pin "$DUMP" --verify CV.DAT)") || { echo "tvdump_verify: the family does not verify" >&2; status=1; }
  done
  o=$(median "${ours[@]}") a=$(median "${anchor[@]}")
  printf 'tvdump_verify: %s records, 3 key files, %s: %.3f s (median of %d); anchor the restructure that made them: %.3f s; ratio %s (target <= 1; load %s)\n' \
    "$(count_name "$N")" "$label" "$o" "$runs" "$a" "$(ratio "$o" "$a")" "$load"
done
exit $status
