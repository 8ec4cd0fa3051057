#!/usr/bin/env bash
# Data files written in create mode and by a conversion, compared byte for
# byte with files built here from the data file tables alone: the header's
# labels and prefixes are the declaration's bytes, zeros when a label or
# prefix is not declared.
set -u
source "$(dirname "$0")/e2e_lib.bash"
cd "$work" || exit 1

# expected_file DAT FILE_PRE RECORD_LABEL RECORD_PRE MEMO_LABEL: the bytes of
# an empty file with one LONG field ID and one KEY on it, built from the
# tables (created date and time taken from DAT, as they cannot be known).
expected_file() {
  python3 - "$@" <<'PY'
import struct, sys
dat, file_pre, rec_label, rec_pre, memo_label = sys.argv[1:6]
actual = open(dat, 'rb').read()
def text(value, width):  # blank-padded text, or zeros when not declared
    return value.encode().ljust(width, b' ')[:width] if value else bytes(width)
prefix = rec_pre or file_pre
name = (prefix + ':ID') if prefix else 'ID'
memo = 0x08 if memo_label else 0
fields, keys, parts = 1, 1, 1
data_offset = 85 + 27 * fields + 19 * keys + 6 * parts
h = struct.pack('<HHBIIHHHHIIII', 0x3343, memo, keys, 0, 0, fields, 0, 0, 4 + 5, data_offset, 0, 0, 0)
h += text(rec_label, 12) + text(memo_label, 12) + text(file_pre, 3) + text(rec_pre, 3)
h += struct.pack('<H', 40 if memo_label else 0) + bytes(6) + actual[75:83] + struct.pack('<H', 0)
assert len(h) == 85
field = struct.pack('<B', 1) + name.encode().ljust(16, b' ') + struct.pack('<HHBBHH', 0, 4, 0, 0, 0, 0)
key = struct.pack('<B', 1) + b'BYID'.ljust(16, b' ') + struct.pack('<BB', 0x40, 4)
part = struct.pack('<BHHB', 1, 1, 0, 4)
sys.stdout.buffer.write(h + field + key + part)
PY
}

# declaration FILE_PRE RECORD_LABEL RECORD_PRE MEMO_LABEL
declaration() {
  local prefix=${3:-$1}
  echo "CUSTOMERS FILE${1:+,PRE($1)},NAME('CUST')"
  [ -n "$4" ] && echo "$4 MEMO(40)"
  echo "BYID KEY(${prefix:+$prefix:}ID)"
  echo "${2:- } RECORD${3:+,PRE($3)}"
  echo "ID LONG"
  echo " . ."
}

check() {  # check NAME FILE_PRE RECORD_LABEL RECORD_PRE MEMO_LABEL
  local name=$1; shift
  if cmp -s <(expected_file CUST.DAT "$@") CUST.DAT; then ok "$name"
  else fail "$name"; cmp <(expected_file CUST.DAT "$@") CUST.DAT; fi
}

cases=(
  "all present|ABC|REC|RP|NOTES"
  "none|||| "
  "file prefix alone|ABC|||"
  "record label alone||CUSTREC||"
  "record prefix alone|||RP|"
  "memo label alone||||NOTES"
)
for c in "${cases[@]}"; do
  IFS='|' read -r name pre label rpre memo <<<"$c"
  memo=${memo// /}
  rm -f CUST.*
  declaration "$pre" "$label" "$rpre" "$memo" > NEW.TAL
  if "$TVOR_BIN" NEW CUSTOMERS /V </dev/null >out.txt 2>&1; then
    check "create mode, $name" "$pre" "$label" "$rpre" "$memo"
  else fail "create mode, $name: tvor failed"; cat out.txt; fi
done

# A conversion writes the new declaration's bytes: from all present to none,
# and back.
rm -f CUST.*
declaration ABC REC RP NOTES > FULL.TAL
declaration "" "" "" "" > BARE.TAL
"$TVOR_BIN" FULL CUSTOMERS /V </dev/null >out.txt 2>&1 || fail "create for conversion"
if "$TVOR_BIN" BARE CUSTOMERS /V </dev/null >out.txt 2>&1; then check "converted, labels and prefixes gone" "" "" "" ""
else fail "conversion to none"; cat out.txt; fi
if "$TVOR_BIN" FULL CUSTOMERS /V </dev/null >out.txt 2>&1; then check "converted, labels and prefixes back" ABC REC RP NOTES
else fail "conversion to all"; cat out.txt; fi
"$TVDUMP_BIN" CUST.DAT | grep -q "Labels        record 'REC' memo 'NOTES' prefix 'ABC' record prefix 'RP'" &&
  ok "tvdump shows the labels" || fail "tvdump labels"
"$TVOR_BIN" BARE CUSTOMERS /V </dev/null >out.txt 2>&1
"$TVDUMP_BIN" CUST.DAT | grep -q "Labels        record '' memo '' prefix '' record prefix ''" &&
  ok "tvdump shows absent labels as empty" || fail "tvdump absent labels"

echo "$failures failed"
[ "$failures" = 0 ]
