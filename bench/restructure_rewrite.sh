#!/usr/bin/env bash
# (a) Rewriting 1,000,000 records of 100 bytes with an unchanged layout and a
# changed owner key (every record unscrambled and scrambled again), against
# `cat` of the input file into a new file on the same disk. Target: ratio <= 2.
# RESTRUCTURE_BENCH_RECORDS sets the record count.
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
"$GEN" OLD.TAL RWFILE RW.DAT --synthetic "$N"
size=$(stat -c %s RW.DAT)
cat RW.DAT > /dev/null   # both sides start from the page cache
anchor=$(wall sh -c 'cat RW.DAT > COPY.BIN && sync COPY.BIN')
rm -f COPY.BIN
ours=$(wall "$TVOR" RW RWFILE RW.DAT RW.DAT alpha /V)
printf 'restructure_rewrite: %d records of 100 bytes (%d bytes), new owner key: %.2f s; anchor cat of the input: %.2f s; ratio %s (target <= 2)\n' \
  "$N" "$size" "$ours" "$anchor" "$(ratio "$ours" "$anchor")"
