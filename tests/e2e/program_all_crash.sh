#!/usr/bin/env bash
# A run over every FILE of a program stopped at any moment: by a failing
# write, flush or rename (or every rename from one on), by a kill at a given
# rename or flush (the moments the families are put in place), or by kill -9
# at a random moment. Afterwards, once any one of the files is opened by a
# run, the other three families are all old or all new, byte for byte; and
# the run repeated leaves all four new, as a run that was never stopped
# leaves them, each passing tvdump --verify. PROGRAM_CRASH_ROUNDS sets the rounds (30), and
# PROGRAM_CRASH_SEED the seed of the random choices.
set -u
GEN=$(dirname "$TVOR_BIN")/bench/bench_restructure_data
rounds=${PROGRAM_CRASH_ROUNDS:-30}
RANDOM=${PROGRAM_CRASH_SEED:-$$}
echo "seed ${PROGRAM_CRASH_SEED:-$$}"
source "$(dirname "$0")/e2e_lib.bash"
export SOURCE_DATE_EPOCH=1700000000
LABELS=(CHA CHB CHC KEYS)

cat > "$work/OLD.TAL" <<'TAL'
CHA      FILE,PRE(CHA),NAME('CHA')
BYID     KEY(CHA:ID)
         RECORD
ID         LONG
NAME       STRING(10)
         . .
CHB      FILE,PRE(CHB),NAME('CHB')
NOTES    MEMO(40)
BYID     KEY(CHB:ID)
         RECORD
ID         LONG
PRICE      REAL
         . .
CHC      FILE,PRE(CHC),NAME('CHC')
BYNAME   KEY(CHC:NAME),DUP
         RECORD
NAME       STRING(12)
QTY        SHORT
         . .
KEYS     FILE,PRE(KEY),NAME('KEYS')
BYID     KEY(KEY:ID)
         RECORD
ID         LONG
CITY       STRING(8)
         . .
TAL
cat > "$work/PROG.TAL" <<'TAL'
CHA      FILE,PRE(CHA),NAME('CHA')
BYID     KEY(CHA:ID)
BYNAME   KEY(CHA:NAME),DUP
         RECORD
ID         LONG
NAME       STRING(20)
EXTRA      SHORT
         . .
CHB      FILE,PRE(CHB),NAME('CHB')
NOTES    MEMO(60)
BYID     KEY(CHB:ID)
         RECORD
ID         LONG
PRICE      DECIMAL(9,2)
         . .
CHC      FILE,PRE(CHC),NAME('CHC')
BYNAME   KEY(CHC:NAME),DUP
BYQTY    KEY(CHC:QTY),DUP
         RECORD
NAME       STRING(6)
QTY        LONG
         . .
KEYS     FILE,PRE(KEY),NAME('KEYS')
BYID     KEY(KEY:ID)
BYCITY   KEY(KEY:CITY),DUP
         RECORD
ID         LONG
CITY       STRING(8)
         . .
TAL
mkdir "$work/old" && cd "$work/old" || exit 1
cp ../OLD.TAL ../PROG.TAL .
for label in "${LABELS[@]}"; do
  "$GEN" OLD "$label" "$label.DAT" --synthetic 4000 >/dev/null || fail "making $label"
done
awk 'BEGIN { for (i = 1; i <= 600; i++) printf "ID=%d|PRICE=%d.5|MEMO=note %d\n", i, i, i }' |
  "$GEN" OLD CHB CHB.DAT >/dev/null || fail "making CHB's memos"
# The new families as a run that is never stopped leaves them.
cp -a "$work/old" "$work/new" && cd "$work/new" || exit 1
"$TVOR_BIN" PROG --all </dev/null || fail "the reference run"
start=$(date +%s%N); cp -a "$work/old" "$work/t" && (cd "$work/t" && "$TVOR_BIN" PROG --all); end=$(date +%s%N)
span_ms=$(( (end - start) / 1000000 + 1 ))
echo "a whole run takes about $span_ms ms"

# The family of `label` in the current folder: each final member with its
# bytes (work files and journals are not members).
family() { for f in "$1".DAT "$1".MEM "$1".K[0-9][0-9A-Z] "$1".BLD; do [ -f "$f" ] && echo "$f $(sha256sum <"$f")"; done; }
reference() { (cd "$work/$1" && family "$2"); }
state_of() {
  local now; now=$(family "$1")
  if [ "$now" == "$(reference old "$1")" ]; then echo old
  elif [ "$now" == "$(reference new "$1")" ]; then echo new
  else echo "mixed"; fi
}

for round in $(seq 1 "$rounds"); do
  rm -rf "$work/d"; cp -a "$work/old" "$work/d"; cd "$work/d" || exit 1
  fault() { how="$1 $2"; env "$3=$2" "$TVOR_BIN" PROG --all >/dev/null 2>&1; }
  case $((RANDOM % 7)) in
    0) fault write $((RANDOM % 120 + 1)) TVOR_FAULT_WRITE_AT ;;
    1) fault fsync $((RANDOM % 40 + 1)) TVOR_FAULT_FSYNC_AT ;;
    2) fault "every rename from" $((RANDOM % 14 + 1)) TVOR_FAULT_RENAME_FROM ;;
    3) fault "kill at rename" $((RANDOM % 14 + 1)) TVOR_FAULT_KILL_AT_RENAME ;;
    4) fault "kill at fsync" $((RANDOM % 40 + 1)) TVOR_FAULT_KILL_AT_FSYNC ;;
    *) delay=$((RANDOM % span_ms)); how="kill -9 after $delay ms"
       "$TVOR_BIN" PROG --all >/dev/null 2>&1 &
       pid=$!
       sleep "$(awk -v ms="$delay" 'BEGIN { printf "%.3f", ms / 1000 }')"
       kill -9 "$pid" 2>/dev/null; wait "$pid" 2>/dev/null ;;
  esac
  rc=$?
  # Any one file opened by a run finishes or undoes the whole set.
  opened=${LABELS[$((RANDOM % 4))]}
  "$TVOR_BIN" PROG "$opened" /V </dev/null >/dev/null 2>"$work/err.txt" ||
    { fail "round $round ($how, exit $rc): opening $opened"; cat "$work/err.txt"; }
  states=""
  for label in "${LABELS[@]}"; do
    [ "$label" == "$opened" ] && continue
    # Byte for byte the old family or the new one: whole either way.
    states+="$label=$(state_of "$label") "
  done
  kinds=$(echo "$states" | tr ' ' '\n' | sed -n 's/.*=//p' | sort -u | tr '\n' ' ')
  [ "$kinds" == "old " ] || [ "$kinds" == "new " ] ||
    fail "round $round ($how, exit $rc, $opened opened): $states"
  # The run repeated: every family new, nothing of the stop left.
  "$TVOR_BIN" PROG --all </dev/null >/dev/null 2>"$work/err.txt" ||
    { fail "round $round ($how): the repeated run"; cat "$work/err.txt"; }
  for label in "${LABELS[@]}"; do
    [ "$(state_of "$label")" == new ] || fail "round $round ($how): $label not new after the repeated run"
    "$TVDUMP_BIN" --verify "$label.DAT" >/dev/null || fail "round $round ($how): $label does not verify"
  done
  left=$(ls | grep -Ev '\.(DAT|MEM|K0[0-9]|BLD|TAL)$')
  [ -z "$left" ] || fail "round $round ($how): left after the repeated run: $left"
  echo "round $round: $how (exit $rc), $opened opened: $kinds"
done

[ $failures -eq 0 ] || { echo "$failures failed"; exit 1; }
echo "all passed"
