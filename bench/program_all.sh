#!/usr/bin/env bash
# Every file of a program in one run: a program of 20 FILEs of 50,000
# records, each with type changes and a new key, restructured by
# `tvor PROG --all` against the 20 single runs one after another, in paired
# runs (each on a fresh copy of the old files, the copy not timed).
# Target: the --all run takes no longer than the sum of the single runs
# divided by the processors tvor may use, near enough (ratio to that sum /
# cores at most about 1.1); its peak memory is within 64 MiB of a single
# run's. PROGRAM_BENCH_FILES, PROGRAM_BENCH_RECORDS and PROGRAM_BENCH_RUNS
# (default 3 pairs) change the sizes.
set -euo pipefail
source "$(dirname "$0")/restructure_common.inc"
FILES=${PROGRAM_BENCH_FILES:-20}
N=${PROGRAM_BENCH_RECORDS:-50000}
RUNS=${PROGRAM_BENCH_RUNS:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/old"
cd "$work/old"

labels=()
for i in $(seq -w 1 "$FILES"); do labels+=("F$i"); done
for label in "${labels[@]}"; do
  cat >> OLD.TAL <<TAL
$label      FILE,PRE($label),NAME('$label')
BYID     KEY($label:ID)
         RECORD
ID         LONG
NAME       STRING(20)
CITY       STRING(20)
AMOUNT     REAL
QTY        SHORT
         . .
TAL
  cat >> PROG.TAL <<TAL
$label      FILE,PRE($label),NAME('$label')
BYID     KEY($label:ID)
BYCITY   KEY($label:CITY,$label:NAME),DUP,NOCASE
         RECORD
ID         LONG
NAME       STRING(24)
CITY       STRING(20)
AMOUNT     DECIMAL(11,2)
QTY        LONG
         . .
TAL
done
for label in "${labels[@]}"; do "$GEN" OLD.TAL "$label" "$label.DAT" --synthetic "$N" >/dev/null; done

fresh() { rm -rf "$work/d"; cp -a "$work/old" "$work/d"; cd "$work/d"; cat ./*.DAT >/dev/null; }
singles() { for label in "${labels[@]}"; do "$TVOR" PROG "$label" /V || return 1; done; }

cores=$(nproc)
load=$(load_now)
all_times=() single_times=() ratios=()
for _ in $(seq 1 "$RUNS"); do
  fresh; a=$(wall "$TVOR" PROG --all)
  fresh; b=$(wall singles)
  all_times+=("$a"); single_times+=("$b")
  ratios+=("$(awk -v a="$a" -v b="$b" -v c="$cores" 'BEGIN { printf "%.3f", a / (b / c) }')")
done
fresh; all_kib=$(peak_kib "$TVOR" PROG --all)
fresh; one_kib=$(peak_kib "$TVOR" PROG F01 /V)
printf 'program_all: %d files of %s records: --all %s s, the single runs one after another %s s, %d processors (load %s)\n' \
  "$FILES" "$N" "$(median "${all_times[@]}")" "$(median "${single_times[@]}")" "$cores" "$load"
printf 'program_all: --all against the single runs / processors: %s (median of %d pairs; target about 1.1 or less)\n' \
  "$(median "${ratios[@]}")" "$RUNS"
printf 'program_all: peak memory --all %d KiB, one single run %d KiB: %d KiB more (target < 65536)\n' \
  "$all_kib" "$one_kib" $((all_kib - one_kib))
[ $((all_kib - one_kib)) -lt 65536 ]
