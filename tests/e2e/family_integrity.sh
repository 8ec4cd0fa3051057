#!/usr/bin/env bash
# A family is never emptied, overwritten by one of its own members, or left
# half made: a mistyped input name is refused where it would empty a file, a
# data file named with a family extension is refused, a run to a new name
# writes under work names only, and the end of a run says what is true.
set -u
source "$(dirname "$0")/e2e_lib.bash"
ex="$TVOR_SOURCE_DIR/examples"
fresh() {
  rm -rf "$work/d"; mkdir -p "$work/d"; cd "$work/d" || exit 1
  cp "$ex"/CUST.TAL "$ex"/OLDCUST.TAL "$ex"/CUST.DAT "$ex"/CUST.MEM "$ex"/CUST.K0? .
  chmod u+w ./*
}
snapshot() { find . -type f -printf '%p %s %T@ ' -exec sha256sum {} \; | awk '{print $1, $2, $3, $4}' | sort; }
# run WANTED_RC command... (stdout and stderr kept outside the folder)
run() {
  local want=$1; shift
  "$@" </dev/null >"$work/out.txt" 2>"$work/err.txt"; local rc=$?
  [ "$rc" == "$want" ] || { echo "  exit $rc, wanted $want"; cat "$work/err.txt"; return 1; }
}
stderr_has() { grep -qF -- "$1" "$work/err.txt" || { echo "  stderr:"; cat "$work/err.txt"; return 1; }; }
out_has() { grep -qF -- "$1" "$work/out.txt" || { echo "  stdout:"; cat "$work/out.txt"; return 1; }; }
records() { "$TVDUMP_BIN" "$1" 2>/dev/null | grep -c '^record'; }

# ---- a mistyped input name: refused where it would empty CUST.DAT
for mode in batch plan; do
  fresh; before=$(snapshot)
  extra=(); [ $mode = plan ] && extra=(--plan)
  check "typo ($mode): exit 4" run 4 "$TVOR_BIN" CUST CUSTOMERS NOSUCH.DAT /V "${extra[@]}"
  check "typo ($mode): says why" stderr_has \
    'tvor: Input file C:\NOSUCH.DAT not found; C:\CUST.DAT (6 records) would be replaced by an empty file'
  check "typo ($mode): nothing written" test "$before" == "$(snapshot)"
done
# A missing input to a new output is create mode still.
fresh
check "typo to a new output: create mode" run 0 "$TVOR_BIN" CUST CUSTOMERS NOSUCH.DAT NEW.DAT /V
check "typo to a new output: empty file made" test -f NEW.DAT -a -f NEW.K01 -a -f NEW.MEM

# ---- a blank input on purpose: create mode; the plan says what it empties
fresh; before=$(snapshot)
check "blank input plan: exit 3" run 3 "$TVOR_BIN" CUST CUSTOMERS I= /V --plan
check "blank input plan: verdict" out_has 'Verdict: C:\CUST.DAT (6 records) would be replaced by an empty file'
check "blank input plan: nothing written" test "$before" == "$(snapshot)"
check "blank input run: exit 0" run 0 "$TVOR_BIN" CUST CUSTOMERS I= /V
check "blank input run: file emptied on purpose" test "$(records CUST.DAT)" = 0

# ---- a data file named with an extension of its own family
for ext in MEM K01 K03 KZZ T00 M00 W01 WBL WRJ KTP BLD LOG; do
  fresh; cp CUST.DAT "CUST.$ext"; before=$(snapshot)
  check "CUST.$ext in place: exit 4" run 4 "$TVOR_BIN" CUST CUSTOMERS "CUST.$ext" "CUST.$ext" /V
  check "CUST.$ext in place: says why" stderr_has "C:\\CUST.$ext: .$ext is the extension of"
  check "CUST.$ext in place: nothing written" test "$before" == "$(snapshot)"
done
fresh
check "output CUST.K02 refused" run 4 "$TVOR_BIN" CUST CUSTOMERS CUST.DAT CUST.K02 /V --plan
check "output CUST.K02: says why" stderr_has 'C:\CUST.K02: .K02 is the extension of key file 2; a data file cannot use it'
# Extensions that only look alike stay usable.
fresh; cp CUST.DAT CUST.K0; cp CUST.MEM CUST.MEM.keep
check "CUST.K0 accepted" run 0 "$TVOR_BIN" OLDCUST CUSTOMERS CUST.K0 NEWK.DAT /V

# ---- a run to a new name: work names until the end, nothing half made
fresh
check "new name, disk full: exit 5" run 5 env TVOR_FAULT_SPACE_LEFT=2000 "$TVOR_BIN" CUST CUSTOMERS CUST.DAT OUT.DAT /V
left=$(ls | grep '^OUT\.')
check "new name, disk full: no OUT file left ($left)" test -z "$left"
check "new name: exit 0" run 0 "$TVOR_BIN" CUST CUSTOMERS CUST.DAT OUT.DAT /V
check "new name: family complete" test -f OUT.DAT -a -f OUT.MEM -a -f OUT.K01 -a -f OUT.K02 -a -f OUT.K03
left=$(ls | grep -E '^OUT\.(T00|M00|W..|KTP)$')
check "new name: no work file left ($left)" test -z "$left"
check "new name: verifies" "$TVDUMP_BIN" --verify OUT.DAT

# ---- killed at any moment, a run to a new name never leaves a partial file
# ---- under the final name, and the next run proceeds
GEN=$(dirname "$TVOR_BIN")/bench/bench_restructure_data
fresh
cat > BIG.TAL <<'TAL'
BIGFILE  FILE,PRE(BIG),NAME('BIG')
NOTES    MEMO(30)
BYID     KEY(BIG:ID),DUP
         RECORD
ID         LONG
NAME       STRING(20)
         . .
TAL
"$GEN" BIG.TAL BIGFILE BIG.DAT --synthetic 60000 >/dev/null || fail "generator"
for d in 0.05 0.1 0.2 0.3 0.4 0.5 0.7 0.9; do
  rm -f OUT.*
  "$TVOR_BIN" BIG BIGFILE BIG.DAT OUT.DAT /V </dev/null >/dev/null 2>&1 &
  pid=$!
  sleep "$d"; kill -9 "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
  if [ -e OUT.DAT ] && [ ! -e OUT.WRJ ]; then
    # Only a whole family bears the final names; one whose renames were cut
    # short has its journal, which the next opening finishes.
    "$TVDUMP_BIN" --verify OUT.DAT 2>&1 | grep -q 'OK (60000 records' ||
      fail "killed after ${d}s: a partial OUT.DAT"
  fi
  check "killed after ${d}s: the next run proceeds" run 0 "$TVOR_BIN" BIG BIGFILE BIG.DAT OUT.DAT /V
  "$TVDUMP_BIN" --verify OUT.DAT 2>&1 | grep -q 'OK (60000 records' || fail "killed after ${d}s: the next run's file"
done

# ---- the end of the final stage is told truly: a failing flush at any
# ---- moment ends old-and-exit-5 or new-and-exit-0, never new-and-failed
for n in $(seq 1 40); do
  fresh; cp CUST.DAT DAT.orig
  env TVOR_FAULT_FSYNC_AT=$n "$TVOR_BIN" CUST CUSTOMERS /V </dev/null >"$work/out.txt" 2>"$work/err.txt"; rc=$?
  if cmp -s CUST.DAT DAT.orig; then state=old; else state=new; fi
  case "$rc/$state" in
    0/new) ok "flush $n fails: done, exit 0"
      grep -q 'Cannot' "$work/err.txt" && fail "flush $n fails: a success reported as a failure" ;;
    5/old) ok "flush $n fails: old family kept, exit 5" ;;
    *) fail "flush $n fails: exit $rc with the $state family"; cat "$work/err.txt" ;;
  esac
  "$TVDUMP_BIN" --verify CUST.DAT >/dev/null 2>&1 || fail "flush $n fails: family does not verify"
done

# The very last flush, after the journal is gone: the family is in place.
last=$(grep -c . /dev/null)
for n in $(seq 20 40); do
  fresh
  env TVOR_FAULT_FSYNC_AT=$n "$TVOR_BIN" CUST CUSTOMERS /V </dev/null >"$work/out.txt" 2>"$work/err.txt"
  grep -q 'the new files are in place' "$work/err.txt" && last=$n
done
check "the last flush failing warns, exit 0 (flush $last)" test "$last" != 0

# ---- a sort file that cannot be deleted is reported, not left in silence
fresh
check "undeletable sort file: run still succeeds" run 0 env TVOR_FAULT_UNLINK=.KTP "$TVOR_BIN" CUST CUSTOMERS /V
if [ -e CUST.KTP ]; then
  check "undeletable sort file: reported" stderr_has 'tvor: warning: C:\CUST.KTP'
else
  ok "no sort file was needed"
fi

# ---- files the new layout no longer uses: left in place, and named
fresh; cp CUST.K02 CUST.K03; cp CUST.K02 CUST.K07
sed -e '/BYCITY/d' -e '/NOTES/d' CUST.TAL > TWO.TAL
check "fewer keys, no memo: plan" run 3 "$TVOR_BIN" TWO CUSTOMERS --plan
for f in K03 K07 MEM; do
  check "plan names CUST.$f" out_has "Other file : C:\CUST.$f left in place, not part of the new layout"
done
if grep -q 'CUST.K0[12] left' "$work/out.txt"; then fail "plan names a key file still in use"; fi
check "fewer keys, no memo: run" run 0 "$TVOR_BIN" TWO CUSTOMERS /V
check "fewer keys, no memo: old members stay" test -f CUST.K03 -a -f CUST.K07 -a -f CUST.MEM
# tvdump --verify notes them, and work files a stopped run would leave, and
# still passes the family; a sort file is no key file left in place.
: > CUST.T00; : > CUST.W01; : > CUST.WBL; : > CUST.KTP
check "verify with leftovers: passes" run 0 "$TVDUMP_BIN" --verify CUST.DAT
for f in K03 K07 MEM; do
  check "verify notes CUST.$f" out_has "note: C:\CUST.$f is not part of this file's layout (left by a restructure)"
done
for f in T00 W01 WBL KTP; do
  check "verify notes work file CUST.$f" out_has "note: work file C:\CUST.$f of an unfinished or failed run"
done
if grep -Eq 'CUST.(K0[12]|KTP) is not part' "$work/out.txt"; then fail "verify notes a file in use or the sort file as left over"; fi
check "verify with leftovers: verdict last" out_has "CUST.DAT: OK"
rm -f CUST.T00 CUST.W01 CUST.WBL CUST.KTP
check "verify without work files: no such note" run 0 "$TVDUMP_BIN" --verify CUST.DAT
if grep -q 'note: work file' "$work/out.txt"; then fail "a work file noted that is not there"; fi

[ "$failures" = 0 ]
