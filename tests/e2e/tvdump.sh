#!/usr/bin/env bash
# tvdump on real files: the table, JSON, --verify on sound and damaged files,
# and owner IDs taken only from TVOR_OWNER_ID and never printed.
set -u
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$TVOR_FIXTURES"/datafile/* "$work"/
chmod u+w "$work"/*
failures=0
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
check "owner from environment"    0 "OK" "Open Sesame" -- env TVOR_OWNER_ID="Open Sesame" "$D" --verify "$work/SECRET.DAT"
check "owner never printed"       0 "CUS:NAME" "Open Sesame" -- env TVOR_OWNER_ID="Open Sesame" "$D" --json "$work/SECRET.DAT"
check "owner missing"             1 "owner ID" "" -- sh -c "\"$D\" \"$work/SECRET.DAT\" </dev/null"
check "owner wrong"               1 "invalid owner ID" "Sesam" -- env TVOR_OWNER_ID="Sesam" "$D" "$work/SECRET.DAT"
check "no owner on command line"  2 "unknown option" "" -- "$D" --owner "Open Sesame" "$work/SECRET.DAT"
check "missing file"              1 "cannot be opened" "" -- "$D" "$work/NONE.DAT"
# Damage: a key entry's record number, a trailing byte, a missing key file.
printf '\x09' | dd of="$work/CUST.K01" bs=1 seek=525 conv=notrunc 2>/dev/null
check "verify finds key damage"   1 "K01" "" -- "$D" --verify "$work/CUST.DAT"
cp "$TVOR_FIXTURES/datafile/CUST.K01" "$work/"
printf 'x' >> "$work/CUST.DAT"
check "verify finds extra bytes"  1 "file size" "" -- "$D" --verify "$work/CUST.DAT"
cp "$TVOR_FIXTURES/datafile/CUST.DAT" "$work/"
rm "$work/CUST.K02"
check "verify finds missing key"  1 "K02: cannot be opened" "" -- "$D" --verify "$work/CUST.DAT"
rm "$work/CUST.MEM"
check "dump without memo file"    0 "CUS:PRICE        123.45" "(memo)" -- "$D" "$work/CUST.DAT"
check "verify without memo file"  1 "memo file cannot be opened" "" -- "$D" --verify "$work/CUST.DAT"
echo "$failures failed"
[ "$failures" = 0 ]
