#!/usr/bin/env bash
# tvdump on real files: the table, JSON, --header, --records, --version,
# --verify on sound and damaged files (every problem listed, as text and as
# JSON), the exit codes, and owner IDs taken only from TVOR_OWNER_ID and
# never printed.
set -u
source "$(dirname "$0")/e2e_lib.bash"
cp "$TVOR_FIXTURES"/datafile/* "$work"/
chmod u+w "$work"/*
check() {  # check NAME EXPECTED_RC PATTERN [NOT_PATTERN] -- command...
  local name=$1 want=$2 pattern=$3 absent=$4; shift 5
  local out rc
  out=$("$@" 2>&1); rc=$?
  if [ "$rc" != "$want" ]; then echo "FAIL $name: exit $rc, wanted $want"; echo "$out" | head -5; failures=$((failures + 1)); return; fi
  if [ -n "$pattern" ] && ! grep -q -- "$pattern" <<<"$out"; then echo "FAIL $name: no '$pattern'"; echo "$out" | head -5; failures=$((failures + 1)); return; fi
  if [ -n "$absent" ] && grep -q -- "$absent" <<<"$out"; then echo "FAIL $name: shows '$absent'"; failures=$((failures + 1)); return; fi
  echo "ok   $name"
}
D="$TVDUMP_BIN"
check "table shows fields"        0 "CUS:PRICE        123.45" "" -- "$D" "$work/CUST.DAT"
check "table marks deleted"       0 "#4 DELETED" "" -- "$D" "$work/CUST.DAT"
check "table shows memos"         0 "(memo) .*end 5" "" -- "$D" "$work/CUST.DAT"
check "table shows arrays"        0 "CUS:SCORE        2 | 4 | 6" "" -- "$D" "$work/CUST.DAT"
check "json records"              0 '"CUS:SCORE": \[1, 2, 3\]' "" -- "$D" --json "$work/CUST.DAT"
if command -v python3 >/dev/null; then
  check "json parses"             0 "" "" -- sh -c "\"$D\" --json \"$work/CUST.DAT\" | python3 -m json.tool"
fi
check "verify sound file"         0 "OK (12 records, 3 deleted)" "" -- "$D" --verify "$work/CUST.DAT"
if command -v python3 >/dev/null; then
  check "verify json, sound"      0 "" "" -- sh -c "\"$D\" --verify --json \"$work/CUST.DAT\" | python3 -c '
import json, sys
v = json.load(sys.stdin)
assert v == {\"file\": \"$work/CUST.DAT\", \"ok\": True, \"records\": 12, \"deleted\": 3, \"problems\": [], \"more\": 0, \"notes\": []}, v'"
fi
check "owner from environment"    0 "OK" "Open Sesame" -- env TVOR_OWNER_ID="Open Sesame" "$D" --verify "$work/SECRET.DAT"
check "owner never printed"       0 "CUS:NAME" "Open Sesame" -- env TVOR_OWNER_ID="Open Sesame" "$D" --json "$work/SECRET.DAT"
check "owner missing"             2 "owner ID" "" -- sh -c "\"$D\" \"$work/SECRET.DAT\" </dev/null"
check "owner wrong"               2 "invalid owner ID" "Sesam" -- env TVOR_OWNER_ID="Sesam" "$D" "$work/SECRET.DAT"
check "no owner on command line"  2 "unknown option" "" -- "$D" --owner "Open Sesame" "$work/SECRET.DAT"
check "missing file"              2 "cannot be opened" "" -- "$D" "$work/NONE.DAT"
check "missing file, verify"      2 "cannot be opened" "" -- "$D" --verify --json "$work/NONE.DAT"
check "no file named"             2 "usage" "" -- "$D"
check "two files"                 2 "one file at a time" "" -- "$D" "$work/CUST.DAT" "$work/CUST.DAT"
check "version"                   0 "^tvdump 2\.1$" "" -- "$D" --version
# The fixture was made on day 80000 at time 360001: 9 January 2020, one o'clock.
check "created date and time"     0 "^Created       2020-01-09 01:00:00\.00 (date 80000 time 360001)$" "" -- "$D" --header "$work/CUST.DAT"
check "created in json"           0 '"created_on": "2020-01-09", "created_at": "01:00:00.00"' "" -- "$D" --header --json "$work/CUST.DAT"
check "decimal as declared"       0 "CUS:PRICE        DECIMAL(5,2) " "" -- "$D" --header "$work/CUST.DAT"
check "decimal declared in json"  0 '"declared": "DECIMAL(5,2)"' "" -- "$D" --header --json "$work/CUST.DAT"
check "header has no records"     0 "^Arrays (1)" "^Records$" -- "$D" --header "$work/CUST.DAT"
check "header json has no records" 0 '"arrays"' '"records"' -- "$D" --header --json "$work/CUST.DAT"
# --records: the numbers shown, and nothing else; out of range is empty.
records() { "$D" "$@" "$work/CUST.DAT" | grep -o '^  #[0-9][0-9]*' | tr -d ' #' | tr '\n' ' '; }
for c in "--records=2-4|2 3 4 " "--records=5|5 " "--records=11-99|11 12 " "--records=13-20|" "--records=99|"; do
  got=$(records "${c%%|*}"); rc=$?
  if [ "$got" = "${c#*|}" ]; then echo "ok   ${c%%|*}"; else echo "FAIL ${c%%|*}: records '$got', wanted '${c#*|}'"; failures=$((failures + 1)); fi
done
check "records as json"           0 '"number": 3,' '"number": 2,' -- "$D" --json --records=3 "$work/CUST.DAT"
for bad in --records=0 --records=4-2 --records=x --records=1- --records=99999999999; do
  check "bad usage $bad"          2 "records" "" -- "$D" "$bad" "$work/CUST.DAT"
done
check "verify with records"       2 "do not go together" "" -- "$D" --verify --records=1 "$work/CUST.DAT"
check "header with records"       2 "do not go together" "" -- "$D" --header --records=1 "$work/CUST.DAT"
# Damage: a key entry's record number, a trailing byte, a missing key file.
printf '\x09' | dd of="$work/CUST.K01" bs=1 seek=525 conv=notrunc 2>/dev/null
check "verify finds key damage"   1 "K01" "" -- "$D" --verify "$work/CUST.DAT"
cp "$TVOR_FIXTURES/datafile/CUST.K01" "$work/"
printf 'x' >> "$work/CUST.DAT"
check "verify finds extra bytes"  1 "file size" "" -- "$D" --verify "$work/CUST.DAT"
cp "$TVOR_FIXTURES/datafile/CUST.DAT" "$work/"
rm "$work/CUST.K02"
check "verify finds missing key"  1 "K02: cannot be opened" "" -- "$D" --verify "$work/CUST.DAT"
# Two damaged records (a status byte that is neither live nor deleted, a memo
# link past the end of the memo file) and a damaged key entry: all listed.
offset=$(od -An -tu4 -j21 -N4 "$work/CUST.DAT" | tr -d ' ')
printf '\x07' | dd of="$work/CUST.DAT" bs=1 seek=$((offset + 85)) conv=notrunc 2>/dev/null
printf '\x9f\x86\x01\x00' | dd of="$work/CUST.DAT" bs=1 seek=$((offset + 2 * 85 + 1)) conv=notrunc 2>/dev/null
printf '\x09' | dd of="$work/CUST.K01" bs=1 seek=525 conv=notrunc 2>/dev/null
out=$("$D" --verify "$work/CUST.DAT" 2>&1); rc=$?
for want in "CUST.DAT: record 2: status byte 0x07" "CUST.MEM: record 3: memo of record 3 points past the end" \
            "CUST.K01: .*leaf page" "[3-9] problems found"; do
  if [ $rc = 1 ] && grep -q -- "$want" <<<"$out"; then echo "ok   verify lists: $want"
  else echo "FAIL verify lists: $want (exit $rc)"; echo "$out" | head -8; failures=$((failures + 1)); fi
done
if command -v python3 >/dev/null; then
  check "verify json lists all"   1 "" "" -- sh -c "\"$D\" --verify --json \"$work/CUST.DAT\" | python3 -c '
import json, sys
v = json.load(sys.stdin)
assert v[\"ok\"] is False and v[\"records\"] == 12 and v[\"deleted\"] == 3, v
files = {(p[\"file\"], p[\"record\"]) for p in v[\"problems\"]}
assert (\"CUST.DAT\", 2) in files and (\"CUST.MEM\", 3) in files, files
assert any(f == \"CUST.K01\" for f, _ in files), files
assert all(set(p) == {\"what\", \"record\", \"file\"} for p in v[\"problems\"]), v
' && exit 1"
fi
cp "$TVOR_FIXTURES/datafile/CUST.DAT" "$TVOR_FIXTURES/datafile/CUST.K01" "$work/"
# Every damaged record is named, not only the first.
n=0
while [ $n -lt 12 ]; do printf '\x07' | dd of="$work/CUST.DAT" bs=1 seek=$((offset + n * 85)) conv=notrunc 2>/dev/null; n=$((n + 1)); done
check "verify names every record" 1 "" "" -- sh -c "\"$D\" --verify \"$work/CUST.DAT\" 2>&1 | grep -c 'record [0-9]*: status byte' | grep -qx 12 && exit 1"
cp "$TVOR_FIXTURES/datafile/CUST.DAT" "$work/"
rm "$work/CUST.MEM"
check "dump without memo file"    0 "CUS:PRICE        123.45" "(memo)" -- "$D" "$work/CUST.DAT"
check "verify without memo file"  1 "memo file cannot be opened" "" -- "$D" --verify "$work/CUST.DAT"
echo "$failures failed"
[ "$failures" = 0 ]
