#!/usr/bin/env bash
# One writer at a time on a data file family: a run or plan meeting a family
# that another process holds locked refuses at once (exit 4, "tvor: C:\CUST.DAT
# is in use by another tvor run") and writes nothing; plans run beside a
# shared holder; a holder killed with SIGKILL leaves nothing to clear; two
# real runs started together either serialise or one refuses, and the family
# is whole afterwards.
set -u
source "$(dirname "$0")/e2e_lib.bash"
holder=
trap '[ -n "$holder" ] && kill -9 "$holder" 2>/dev/null; rm -rf "$work"' EXIT
ex="$TVOR_SOURCE_DIR/examples"
fresh() {
  rm -rf "$work/d"; mkdir -p "$work/d"; cd "$work/d" || exit 1
  cp "$ex"/OLDCUST.TAL "$ex"/CUST.TAL "$ex"/CUST.DAT "$ex"/CUST.MEM "$ex"/CUST.K0? .
  chmod u+w ./*
}
# Every file of the folder with its checksum.
snapshot() { find . -type f -printf '%p %s ' -exec sha256sum {} \; | awk '{print $1, $2, $3}' | sort; }
# run WANTED_RC command... (stderr to err.txt outside the folder)
run() {
  local want=$1; shift
  "$@" </dev/null >"$work/out.txt" 2>"$work/err.txt"; local rc=$?
  [ "$rc" == "$want" ] || { echo "  exit $rc, wanted $want"; cat "$work/err.txt"; return 1; }
}
refused_with_message() { [ "$(cat "$work/err.txt")" = 'tvor: C:\CUST.DAT is in use by another tvor run' ]; }
# hold -x|-s FILE: a process of its own holds the lock (the lock is on its
# descriptor alone, so SIGKILL of that one process ends it).
hold() {
  rm -f "$work/held"
  ( exec 9<"$2"; flock "$1" -n 9 || exit 1; : >"$work/held"; exec sleep 300 ) &
  holder=$!
  for _ in $(seq 200); do [ -e "$work/held" ] && return 0; kill -0 "$holder" 2>/dev/null || break; sleep 0.05; done
  echo "  the holder did not get the lock"; return 1
}
let_go() { kill -9 "$holder"; wait "$holder" 2>/dev/null; holder=; }

fresh
hold -x CUST.DAT || exit 1
before=$(snapshot)
check "run beside an exclusive holder: exit 4" run 4 "$TVOR_BIN" CUST CUSTOMERS /V
check "run beside an exclusive holder: the message" refused_with_message
check "plan beside an exclusive holder: exit 4" run 4 "$TVOR_BIN" CUST CUSTOMERS /V --plan
check "plan beside an exclusive holder: the message" refused_with_message
check "nothing written beside the holder" [ "$(snapshot)" = "$before" ]
# The output family is locked too: a run from another file onto CUST.DAT.
mkdir OLD && cp CUST.DAT CUST.MEM OLD/ && before_old=$(snapshot)
check "run onto a held output: exit 4" run 4 "$TVOR_BIN" CUST CUSTOMERS 'OLD\CUST.DAT' 'C:\CUST.DAT' /V
check "run onto a held output: the message" refused_with_message
check "nothing written beside the holder (output)" [ "$(snapshot)" = "$before_old" ]
rm -r OLD
let_go

hold -s CUST.DAT || exit 1
check "plan beside a shared holder runs" run 3 "$TVOR_BIN" CUST CUSTOMERS /V --plan
check "run beside a shared holder: exit 4" run 4 "$TVOR_BIN" CUST CUSTOMERS /V
check "run beside a shared holder: the message" refused_with_message
check "nothing written beside the shared holder" [ "$(snapshot)" = "$before" ]
let_go

# A run that stopped while it wrote its new data file: nothing to clear.
hold -x CUST.DAT || exit 1
: >CUST.T00
let_go
check "run after the holder was killed" run 0 "$TVOR_BIN" CUST CUSTOMERS /V
check "the family verifies" run 0 "$TVDUMP_BIN" --verify CUST.DAT
check "no work file left" [ -z "$(ls | grep -E '\.(T00|M00|W..|KTP)$')" ]

# Two real runs started together, a few times: each exits 0 or 4 (at least
# one 0), and the family equals that of one clean run.
fresh
export SOURCE_DATE_EPOCH=567993600
run 0 "$TVOR_BIN" CUST CUSTOMERS /V || fail "clean run"
"$TVDUMP_BIN" CUST.DAT | grep -v '^Data file' >"$work/clean.txt"
failed_before=$failures
for round in 1 2 3 4 5; do
  fresh
  "$TVOR_BIN" CUST CUSTOMERS /V </dev/null >/dev/null 2>"$work/err1.txt" & p1=$!
  "$TVOR_BIN" CUST CUSTOMERS /V </dev/null >/dev/null 2>"$work/err2.txt" & p2=$!
  wait $p1; rc1=$?; wait $p2; rc2=$?
  case "$rc1$rc2" in
    00|04|40) ;;
    *) fail "round $round: exits $rc1 and $rc2"; cat "$work"/err?.txt ;;
  esac
  # The second of two serialised runs converts the converted file: the same records.
  "$TVDUMP_BIN" --verify CUST.DAT >/dev/null 2>&1 || fail "round $round: verify"
  "$TVDUMP_BIN" CUST.DAT | grep -v '^Data file' | cmp -s - "$work/clean.txt" || fail "round $round: records differ"
done
[ "$failures" = "$failed_before" ] && ok "two runs together, 5 rounds"

[ "$failures" = 0 ]
