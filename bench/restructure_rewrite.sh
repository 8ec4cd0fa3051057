#!/usr/bin/env bash
# (a) Rewriting 1,000,000 records of 100 bytes with an unchanged layout and a
# changed owner key (every record unscrambled and scrambled again), against
# `cat` of the input file into a new file on the same disk followed by `sync`
# of it (the rewrite flushes its file too). Target: ratio <= 1.05, on both
# cores and with both held to one core. The figures are near a tenth of a
# second, so RESTRUCTURE_BENCH_RUNS paired runs (default 9) are taken and
# their medians compared.
# RESTRUCTURE_BENCH_RECORDS sets the record count; ten times the count
# follows unless RESTRUCTURE_BENCH_10M=0.
set -euo pipefail
source "$(dirname "$0")/restructure_common.inc"
N=${RESTRUCTURE_BENCH_RECORDS:-1000000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
cat > OLD.TAL <<'TAL'
RWFILE   FILE,PRE(RW),NAME('RW')
         OWNER('alpha'),ENCRYPT
         RECORD
ID         LONG
NAME       STRING(40)
CITY       STRING(30)
AMOUNT     REAL
QTY        SHORT
CODE       STRING(11)
         . .
TAL
sed "s/OWNER('alpha')/OWNER('beta')/" OLD.TAL > RW.TAL
counts=("$N")
[ "${RESTRUCTURE_BENCH_10M:-1}" = 1 ] && counts+=($((N * 10)))
runs=${RESTRUCTURE_BENCH_RUNS:-9}
for n in "${counts[@]}"; do
  rm -f RW.DAT INPUT.DAT
  "$GEN" OLD.TAL RWFILE INPUT.DAT --synthetic "$n"
  size=$(stat -c %s INPUT.DAT)
  for mode in "${CPU_MODES[@]}"; do
    label=${mode%%:*}
    pin=${mode#*:}
    load=$(load_now)
    ours=() anchor=()
    for ((r = 0; r < runs; r++)); do
      fresh_copy INPUT.DAT RW.DAT  # both sides start from the page cache
      anchor+=("$(wall $pin sh -c 'cat RW.DAT > COPY.BIN && sync COPY.BIN')")
      rm -f COPY.BIN
      ours+=("$(wall $pin "$TVOR" RW RWFILE RW.DAT RW.DAT alpha /V)")
    done
    o=$(median "${ours[@]}") a=$(median "${anchor[@]}")
    printf 'restructure_rewrite: %s records of 100 bytes (%d bytes), new owner key, %s: %.3f s (median of %d); anchor cat + sync: %.3f s; ratio %s (target <= 1.05; load %s)\n' \
      "$(count_name "$n")" "$size" "$label" "$o" "$runs" "$a" "$(ratio "$o" "$a")" "$load"
  done
done
