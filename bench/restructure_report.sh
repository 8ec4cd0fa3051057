#!/usr/bin/env bash
# (e) The restructure of restructure_convert.sh (1,000,000 records of 12
# fields with type changes and 3 keys) writing its report (--report=FILE)
# against the same restructure without one: the report is counted during
# the conversion, so it costs little. Target: ratio <= 1.10, on both cores
# and with both held to one core. RESTRUCTURE_BENCH_RUNS paired runs
# (default 5), medians compared; RESTRUCTURE_BENCH_RECORDS sets the count.
set -euo pipefail
source "$(dirname "$0")/restructure_common.inc"
N=${RESTRUCTURE_BENCH_RECORDS:-1000000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
write_convert_sources
"$GEN" OLD.TAL CVFILE INPUT.DAT --synthetic "$N"
runs=${RESTRUCTURE_BENCH_RUNS:-5}
for mode in "${CPU_MODES[@]}"; do
  label=${mode%%:*}
  pin=${mode#*:}
  load=$(load_now)
  plain=() reported=()
  for ((r = 0; r < runs; r++)); do
    rm -f CV.K0? CV.BLD && fresh_copy INPUT.DAT CV.DAT
    plain+=("$(wall $pin "$TVOR" CV CVFILE /V)")
    rm -f CV.K0? CV.BLD REPORT.TXT && fresh_copy INPUT.DAT CV.DAT
    reported+=("$(wall $pin "$TVOR" CV CVFILE /V --report="$work/REPORT.TXT")")
  done
  [ -s REPORT.TXT ] || { echo "restructure_report: no report written" >&2; exit 1; }
  o=$(median "${reported[@]}") a=$(median "${plain[@]}")
  printf 'restructure_report: %s records, 12 fields, type changes, 3 key files, %s: with --report %.3f s (median of %d); anchor the same run without: %.3f s; ratio %s (target <= 1.10; load %s)\n' \
    "$(count_name "$N")" "$label" "$o" "$runs" "$a" "$(ratio "$o" "$a")" "$load"
done
