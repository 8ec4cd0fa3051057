#!/usr/bin/env bash
# Key files follow the collation table of OPTIONS.CTL, and tvdump --verify
# reads the same table: a file keyed under a national table verifies beside
# that OPTIONS.CTL and is reported out of order without it.
set -u
source "$(dirname "$0")/e2e_lib.bash"
cp "$TVOR_SOURCE_DIR"/examples/CUST.TAL "$TVOR_SOURCE_DIR"/examples/CUST.DAT \
   "$TVOR_SOURCE_DIR"/examples/CUST.MEM "$TVOR_SOURCE_DIR"/examples/CUST.K0? "$work"/
chmod u+w "$work"/*
cd "$work" || exit 1

# The signature, then a collation table that reverses the byte order; the rest
# of the block keeps its built-in values.
python3 - <<'PY'
import struct
with open("OPTIONS.CTL", "wb") as f:
    f.write(struct.pack("<I", 0xA786) + bytes(255 - n for n in range(256)))
PY

"$TVOR_BIN" CUST CUSTOMERS /V </dev/null >out.txt 2>&1 || { fail "restructure under the national table"; cat out.txt; }
"$TVDUMP_BIN" --verify CUST.DAT >out.txt 2>&1 || { fail "verify beside OPTIONS.CTL"; cat out.txt; }

mv OPTIONS.CTL OPTIONS.OFF
if "$TVDUMP_BIN" --verify CUST.DAT >out.txt 2>&1; then
  fail "verify without OPTIONS.CTL should find the name key out of order"
fi
[ "$failures" = 0 ] && echo "ok   key files and tvdump --verify share the national collation"
exit "$failures"
