#!/usr/bin/env bash
# Every FILE of a program in one run: a program of six FILEs (one up to date,
# three changed, one without its data file, one whose keys alone changed).
# The plan names each one's verdict; the run restructures exactly the changed
# ones, leaves the up-to-date file's bytes and time alone, and gives the
# records (and bytes) six single runs give; --create makes the missing one; a
# refused file stops the run before a byte is written; a failure while
# writing leaves every old family as it was; owner IDs per label are never
# shown.
set -u
GEN=$(dirname "$TVOR_BIN")/bench/bench_restructure_data
source "$(dirname "$0")/e2e_lib.bash"
run() {  # run WANTED_RC command... (stdout to out.txt, stderr to err.txt)
  local want=$1; shift
  "$@" </dev/null >"$work/out.txt" 2>"$work/err.txt"; local rc=$?
  [ "$rc" == "$want" ] || { echo "  exit $rc, wanted $want"; cat "$work/err.txt"; return 1; }
}
out_has() { grep -qE -- "$1" "$work/out.txt" || { echo "  stdout:"; cat "$work/out.txt"; return 1; }; }
err_has() { grep -qF -- "$1" "$work/err.txt" || { echo "  stderr:"; cat "$work/err.txt"; return 1; }; }
snapshot() { find . -type f -printf '%p %s %T@ ' -exec sha256sum {} \; | awk '{print $1, $2, $3, $4}' | sort; }
records_of() { "$TVDUMP_BIN" "$1" | sed -n '/^Records$/,$p'; }
export SOURCE_DATE_EPOCH=1700000000

cat > "$work/OLD.TAL" <<'TAL'
UPD      FILE,PRE(UPD),NAME('UPD')
BYID     KEY(UPD:ID)
         RECORD
ID         LONG
NAME       STRING(10)
         . .
CHA      FILE,PRE(CHA),NAME('CHA')
BYID     KEY(CHA:ID)
         RECORD
ID         LONG
NAME       STRING(10)
         . .
CHB      FILE,PRE(CHB),NAME('CHB')
NOTES    MEMO(40)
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
UPD      FILE,PRE(UPD),NAME('UPD')
BYID     KEY(UPD:ID)
         RECORD
ID         LONG
NAME       STRING(10)
         . .
CHA      FILE,PRE(CHA),NAME('CHA')
BYID     KEY(CHA:ID)
         RECORD
ID         LONG
NAME       STRING(20)
EXTRA      SHORT
         . .
CHB      FILE,PRE(CHB),NAME('CHB')
NOTES    MEMO(60)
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
MISS     FILE,PRE(MIS),NAME('MISS')
BYID     KEY(MIS:ID)
         RECORD
ID         LONG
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
for label in UPD CHA CHB CHC KEYS; do
  "$GEN" OLD "$label" "$label.DAT" --synthetic 700 >/dev/null || fail "making $label"
done
# Memos to carry over into the larger memo size.
printf 'ID=1|PRICE=1.5|MEMO=first note\nID=2|PRICE=2.25\nID=3|PRICE=-4|MEMO=third\n' |
  "$GEN" OLD CHB CHB.DAT >/dev/null || fail "making CHB with memos"
touch -d '2001-02-03 04:05:06' ./*
fresh() { rm -rf "$work/d"; cp -a "$work/old" "$work/d"; cd "$work/d" || exit 1; }

# ---- the plan: each file's verdict, nothing written
fresh; before=$(snapshot)
check "plan: exit 3 (CHC's names are cut)" run 3 "$TVOR_BIN" PROG --all --plan
for row in 'UPD +C:\\UPD.DAT +up to date' 'CHA +C:\\CHA.DAT +to restructure, no value changes' \
           'CHB +C:\\CHB.DAT +to restructure, no value changes' 'CHC +C:\\CHC.DAT +to restructure, values would change' \
           'MISS +C:\\MISS.DAT +missing' 'KEYS +C:\\KEYS.DAT +to restructure, no value changes'; do
  check "plan table: $row" out_has "^  $row\$"
done
check "plan: CHC's own section as its single plan shows it" out_has '^  NAME +from NAME +STRING\(12\) to STRING\(6\) +700 records change$'
check "plan: KEYS keeps its layout, gains a key" out_has '^  BYCITY +C:\\KEYS.K02 +700 entries, DUP$'
check "plan: the program's verdict" out_has '^Verdict: 4 to restructure, 1 up to date, 1 missing; values would change in 1 file$'
check "plan: nothing written" test "$before" == "$(snapshot)"
check "plan JSON: exit 3" run 3 "$TVOR_BIN" PROG --all --plan --json
check "plan JSON: verdicts by label" python3 - "$work/out.txt" <<'PY'
import json, sys
doc = json.load(open(sys.argv[1]))
assert doc["kind"] == "program plan" and doc["schema"] == 1, doc["kind"]
got = {f["label"]: (f["verdict"], f["values_change"], f["plan"] is None) for f in doc["files"]}
want = {"UPD": ("up to date", False, True), "CHA": ("to restructure", False, False),
        "CHB": ("to restructure", False, False), "CHC": ("to restructure", True, False),
        "MISS": ("missing", False, True), "KEYS": ("to restructure", False, False)}
assert got == want, got
chc = [f for f in doc["files"] if f["label"] == "CHC"][0]["plan"]
assert chc["kind"] == "plan" and chc["output"] == "C:\\CHC.DAT", chc["output"]
assert doc["counts"] == {"up_to_date": 1, "restructure": 4, "create": 0, "missing": 1, "refused": 0}
assert doc["values_change"] is True
PY

# ---- six single runs, for what the one run must give
fresh
for label in UPD CHA CHB CHC KEYS; do
  run 0 "$TVOR_BIN" PROG "$label" /V || fail "single run of $label"
done
mkdir "$work/single" && cp -a ./* "$work/single/"

# ---- the run
fresh
upd_before=$(ls -l --time-style=+%s UPD.DAT UPD.K01; sha256sum UPD.DAT UPD.K01)
check "run: exit 0" run 0 "$TVOR_BIN" PROG --all
check "run: says only that MISS is missing" test "$(cat "$work/err.txt")" == \
  'tvor: MISS: warning: C:\MISS.DAT does not exist: left alone (--create makes it)'
check "run: the up-to-date file keeps its bytes and time" test "$upd_before" == \
  "$(ls -l --time-style=+%s UPD.DAT UPD.K01; sha256sum UPD.DAT UPD.K01)"
check "run: no file made for MISS" test ! -e MISS.DAT
for label in UPD CHA CHB CHC KEYS; do
  check "run: $label verifies" "$TVDUMP_BIN" --verify "$label.DAT"
done
for f in CHA.DAT CHA.K01 CHB.DAT CHB.MEM CHC.DAT CHC.K01 CHC.K02 KEYS.DAT KEYS.K01 KEYS.K02; do
  check "run: $f as a single run writes it" cmp -s "$f" "$work/single/$f"
done
check "run: UPD's records as a single run leaves them" \
  test "$(records_of UPD.DAT)" == "$(cd "$work/single" && records_of UPD.DAT)"
left=$(ls | grep -Ev '\.(DAT|MEM|K0[0-9]|TAL)$')
check "run: no work file or journal left ($left)" test -z "$left"
check "run again: exit 0, all up to date" run 0 "$TVOR_BIN" PROG --all --plan
check "run again: every file up to date or missing" out_has '^Verdict: 5 up to date, 1 missing; no value would change$'

# ---- --create makes the missing file, empty, with its key file
check "create: exit 0" run 0 "$TVOR_BIN" PROG --all --create --jobs 1
check "create: MISS made with its key file" test -f MISS.DAT -a -f MISS.K01
check "create: MISS verifies, no records" sh -c "'$TVDUMP_BIN' --verify MISS.DAT | grep -q '(0 records, 0 deleted)'"

# ---- a refused file stops the run before anything is written
fresh
cat >> PROG.TAL <<'TAL'
VARNAME  FILE,PRE(VAR),NAME(SOMEWHERE)
         RECORD
ID         LONG
         . .
TAL
# KEYS marked as in use by a program that did not close it (FILE_LOCKED).
printf '\x01' | dd of=KEYS.DAT bs=1 seek=2 conv=notrunc status=none
before=$(snapshot)
check "refused: exit 4" run 4 "$TVOR_BIN" PROG --all
check "refused: the locked file named" err_has 'tvor: KEYS: File is locked'
check "refused: the variable NAME named" err_has 'tvor: VARNAME: NAME names a variable'
check "refused: one line per refused file, then the outcome" test "$(wc -l <"$work/err.txt")" -eq 3
check "refused: nothing written, the lock mark kept" test "$before" == "$(snapshot)"
check "refused plan: exit 4, verdict" run 4 "$TVOR_BIN" PROG --all --plan
check "refused plan: the program's verdict" out_has '^Verdict: refused: 2 files cannot be restructured \(KEYS, VARNAME\)'

# ---- a failure while writing leaves every old family as it was
for fault in TVOR_FAULT_WRITE_AT=9 TVOR_FAULT_SPACE_LEFT=30000 TVOR_FAULT_FSYNC_AT=6; do
  fresh; before=$(snapshot)
  check "$fault: exit 5" run 5 env "$fault" "$TVOR_BIN" PROG --all
  check "$fault: says nothing was put in place" err_has 'nothing was put in place: every data file of C:\PROG.TAL is unchanged'
  check "$fault: every old family as it was, no work file" test "$before" == "$(snapshot)"
done

# ---- owner IDs: one for every file, one for a label; never shown
fresh
cat > OWN.TAL <<'TAL'
SECRET   FILE,PRE(SEC),NAME('SECRET')
         OWNER(SECID),ENCRYPT
         RECORD
ID         LONG
         . .
PLAIN    FILE,PRE(PLN),NAME('PLAIN')
         OWNER(PLID),ENCRYPT
         RECORD
ID         LONG
         . .
TAL
TVOR_OWNER_ID=common-id-77 "$GEN" OWN PLAIN PLAIN.DAT --synthetic 20 >/dev/null
TVOR_OWNER_ID=label-id-55 "$GEN" OWN SECRET SECRET.DAT --synthetic 20 >/dev/null
sed -i 's/^ID         LONG$/ID         LONG\nADDED      SHORT/' OWN.TAL
check "owner IDs: exit 0" run 0 env TVOR_OWNER_ID=common-id-77 TVOR_OWNER_ID_SECRET=label-id-55 \
  "$TVOR_BIN" OWN --all
check "owner IDs: never shown" sh -c "! grep -qE 'common-id-77|label-id-55' '$work/out.txt' '$work/err.txt'"
check "owner IDs: the file of the label verifies with its own ID" \
  env TVOR_OWNER_ID=label-id-55 "$TVDUMP_BIN" --verify SECRET.DAT
check "owner IDs: the other file verifies with the common ID" \
  env TVOR_OWNER_ID=common-id-77 "$TVDUMP_BIN" --verify PLAIN.DAT
check "owner IDs: without the label's ID, refused" run 4 env TVOR_OWNER_ID=common-id-77 "$TVOR_BIN" OWN --all
check "owner IDs: the refusal names the label" err_has 'tvor: SECRET: Invalid owner ID'

# ---- a break while the files are written: every old family as it was
rm -rf "$work/brk"; mkdir "$work/brk"; cd "$work/brk" || exit 1
cp ../OLD.TAL ../PROG.TAL .
for label in CHA CHC; do "$GEN" OLD "$label" "$label.DAT" --synthetic 150000 >/dev/null; done
before=$(snapshot)
"$TVOR_BIN" PROG --all </dev/null >"$work/out.txt" 2>"$work/err.txt" &
pid=$!
for ((i = 0; i < 1000; i++)); do
  [ -n "$(ls ./*.T00 2>/dev/null)" ] && break
  sleep 0.01
done
kill -TERM "$pid"; wait "$pid"; rc=$?
check "break: exit 255" test "$rc" -eq 255
check "break: says every file is unchanged" err_has 'tvor: interrupted; every data file of C:\PROG.TAL unchanged'
check "break: every old family as it was, no work file" test "$before" == "$(snapshot)"

# ---- what --all takes
check "--all with a label: exit 4" run 4 "$TVOR_BIN" PROG CHA --all
check "--create alone: exit 255" run 255 "$TVOR_BIN" PROG CHA --create /V
check "--jobs 0: exit 255" run 255 "$TVOR_BIN" PROG --all --jobs 0

[ $failures -eq 0 ] || { echo "$failures failed"; exit 1; }
echo "all passed"
