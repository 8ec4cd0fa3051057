#!/usr/bin/env bash
# (c) The plan (--plan) of the restructure of restructure_convert.sh, 1,000,000
# records of 12 fields with type changes and 3 keys, against the real silent
# batch restructure of the same file in the same run. Target: ratio <= 1 (the
# plan takes at most the time of the restructure), and the plan's peak memory
# flat in the record count (these keys all allow duplicates).
# RESTRUCTURE_BENCH_RECORDS sets the record count.
set -euo pipefail
source "$(dirname "$0")/restructure_common.inc"
N=${RESTRUCTURE_BENCH_RECORDS:-1000000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
write_convert_sources
"$GEN" OLD.TAL CVFILE CV.DAT --synthetic "$N"
cat CV.DAT > /dev/null
set +e
plan=$(wall "$TVOR" CV CVFILE --plan)
plan_kib=$(peak_kib "$TVOR" CV CVFILE --plan)
set -e
ours=$(wall "$TVOR" CV CVFILE /V)
printf 'restructure_plan: plan of %d records of 12 fields, type changes and 3 keys: %.2f s (peak %s KiB); the restructure itself: %.2f s; ratio %s (target <= 1)\n' \
  "$N" "$plan" "$plan_kib" "$ours" "$(ratio "$plan" "$ours")"
