#!/usr/bin/env bash
# The rename journal beside a data file is obeyed only when it names the
# family's own work files going to their own final names: crafted journals
# (another family, a parent or sibling folder, a drive, the journal itself, a
# name going to itself, no 8.3 name) rename and delete nothing anywhere and are
# named by the run, the plan and tvdump --verify. A plan finishes no journal
# and unlocks no file: the folder stays byte for byte and stamp for stamp as it
# was. tvdump refuses a header with memos and a memo size of 0.
set -u
source "$(dirname "$0")/e2e_lib.bash"
ex="$TVOR_SOURCE_DIR/examples"
# Every file below the drive with its size, modification time and checksum.
snapshot() { (cd "$work/c" && find . -type f -printf '%p %s %T@ ' -exec sha256sum {} \; | awk '{print $1, $2, $3, $4}' | sort); }
run() {  # run WANTED_RC command... (in the drive; stdout and stderr outside it)
  local want=$1; shift
  (cd "$work/c" && "$@" </dev/null >"$work/out.txt" 2>"$work/err.txt"); local rc=$?
  [ "$rc" == "$want" ] || { echo "  exit $rc, wanted $want"; cat "$work/err.txt"; return 1; }
}
said() { grep -qF -- "$1" "$work/err.txt" || { echo "  no '$1' in:"; cat "$work/err.txt"; return 1; }; }
# journal FILE WORK=FINAL...: a whole journal with a right check, names of up
# to 13 bytes as the format holds them.
journal() {
  python3 - "$@" <<'PY'
import struct, sys
def fnv1a(data):
    h = 2166136261
    for c in data:
        h = ((h ^ c) * 16777619) & 0xFFFFFFFF
    return h
pairs = [a.split("=", 1) for a in sys.argv[2:]]
body = b"TVRJ" + struct.pack("<HH", 1, len(pairs))
for w, f in pairs:
    body += w.encode().ljust(13, b"\0")[:13] + f.encode().ljust(13, b"\0")[:13]
open(sys.argv[1], "wb").write(body + struct.pack("<I", fnv1a(body)))
PY
}
# The family CUST in C:\D with work files of every kind, another family
# beside it, a file in the root and a family of the same name in C:\S.
fresh() {
  rm -rf "$work/c"; mkdir -p "$work/c/D" "$work/c/S"
  cp "$ex"/OLDCUST.TAL "$ex"/CUST.TAL "$work/c/"
  cp "$ex"/CUST.DAT "$ex"/CUST.MEM "$ex"/CUST.K0? "$work/c/D/"
  cp "$ex"/CUST.DAT "$ex"/CUST.K01 "$work/c/S/"
  cp "$ex"/CUST.K01 "$work/c/D/CUST.W01"
  printf 'other family' > "$work/c/D/OTHER.DAT"
  printf 'root file' > "$work/c/X.DAT"
  chmod -R u+w "$work/c"
  touch -d '1 hour ago' "$work/c"/*.* "$work/c"/D/* "$work/c"/S/*
}
damaged="damaged rename journal C:\\D\\CUST.WRJ: left as it is"

for crafted in "OTHER.DAT=CUST.DAT" "..\\X.DAT=CUST.DAT" "CUST.W01=..\\S\\CUST.K01" \
               "..\\S\\CUST.DAT=CUST.DAT" "C:\\X.DAT=CUST.DAT" "CUST.WRJ=CUST.DAT" \
               "CUST.DAT=CUST.DAT" "CUSTOMERS.DAT=CUST.DAT" "CUST.W01=CUST.K02"; do
  fresh
  journal "$work/c/D/CUST.WRJ" "$crafted"
  before=$(snapshot)
  run 4 "$TVOR_BIN" OLDCUST CUSTOMERS 'D\CUST.DAT' 'D\CUST.DAT' /V && ok "$crafted: run exits 4" || fail "$crafted: run exit"
  check "$crafted: run names the journal" said "tvor: $damaged; move it away to open C:\\D\\CUST.DAT"
  check "$crafted: run touched nothing" [ "$before" == "$(snapshot)" ]
  run 4 "$TVOR_BIN" CUST CUSTOMERS 'D\CUST.DAT' 'D\CUST.DAT' --plan && ok "$crafted: plan exits 4" || fail "$crafted: plan exit"
  check "$crafted: plan names the journal" said "tvor: $damaged"
  check "$crafted: plan touched nothing" [ "$before" == "$(snapshot)" ]
  run 1 "$TVDUMP_BIN" --verify D/CUST.DAT && ok "$crafted: verify fails" || fail "$crafted: verify exit"
  check "$crafted: verify names the journal" said "damaged rename journal CUST.WRJ: left as it is"
done

# The same journal as the output family's: the run stops before writing.
fresh
journal "$work/c/D/NEW.WRJ" "OTHER.DAT=NEW.DAT"
before=$(snapshot)
run 4 "$TVOR_BIN" OLDCUST CUSTOMERS 'D\CUST.DAT' 'D\NEW.DAT' /V && ok "output journal: run exits 4" || fail "output journal: run exit"
check "output journal: named" said "tvor: damaged rename journal C:\\D\\NEW.WRJ: left as it is; move it away to write C:\\D\\NEW.DAT"
check "output journal: nothing written" [ "$before" == "$(snapshot)" ]

# ---- a whole journal of the family waits: a plan refuses, a run finishes it
fresh
printf 'new key file' > "$work/c/D/CUST.W01"
touch -d '1 hour ago' "$work/c/D/CUST.W01"
journal "$work/c/D/CUST.WRJ" "CUST.W01=CUST.K01"
before=$(snapshot)
waits="tvor: an unfinished replacement of C:\\D\\CUST.DAT waits (CUST.WRJ); a run or an opening finishes it"
run 4 "$TVOR_BIN" CUST CUSTOMERS 'D\CUST.DAT' 'D\CUST.DAT' --plan && ok "waiting journal: plan exits 4" || fail "waiting journal: plan exit"
check "waiting journal: plan says so" said "$waits"
check "waiting journal: plan leaves the folder as it was" [ "$before" == "$(snapshot)" ]
run 4 "$TVOR_BIN" CUST CUSTOMERS I= 'D\CUST.DAT' --plan --json && ok "waiting journal of the output: plan exits 4" || fail "output plan exit"
check "waiting journal of the output: plan says so" said "$waits"
check "waiting journal of the output: folder as it was" [ "$before" == "$(snapshot)" ]
run 1 "$TVDUMP_BIN" --verify D/CUST.DAT && ok "waiting journal: verify fails" || fail "waiting journal: verify exit"
check "waiting journal: verify says it waits" said "rename journal CUST.WRJ waits"
check "waiting journal: verify leaves it" [ "$before" == "$(snapshot)" ]
run 0 "$TVOR_BIN" OLDCUST CUSTOMERS 'D\CUST.DAT' 'D\CUST.DAT' /V && ok "waiting journal: run finishes it" || fail "waiting journal: run exit"
check "waiting journal: the journal is gone" [ ! -e "$work/c/D/CUST.WRJ" ]
check "waiting journal: the work file went in first" [ ! -e "$work/c/D/CUST.W01" ]
check "waiting journal: other families untouched" [ "$(cat "$work/c/D/OTHER.DAT")" == "other family" ]

# ---- a locked file: a plan leaves it locked, a run unlocks it
fresh
python3 -c 'import sys; b = bytearray(open(sys.argv[1], "rb").read()); b[2] |= 1; open(sys.argv[1], "wb").write(b)' "$work/c/D/CUST.DAT"
touch -d '1 hour ago' "$work/c/D/CUST.DAT"
before=$(snapshot)
run 4 "$TVOR_BIN" OLDCUST CUSTOMERS 'D\CUST.DAT' 'D\CUST.DAT' --plan && ok "locked: plan exits 4" || fail "locked: plan exit"
check "locked: plan says a run unlocks it" said "tvor: File is locked - a run unlocks it"
check "locked: plan left the file locked" [ "$before" == "$(snapshot)" ]
run 4 "$TVOR_BIN" OLDCUST CUSTOMERS 'D\CUST.DAT' 'D\CUST.DAT' /V && ok "locked: run exits 4" || fail "locked: run exit"
check "locked: run unlocks it" said "tvor: File was locked - is now unlocked"
run 0 "$TVOR_BIN" OLDCUST CUSTOMERS 'D\CUST.DAT' 'D\CUST.DAT' --plan && ok "unlocked: plan exits 0" || fail "unlocked: plan exit"

# ---- tvdump: memos declared with no room for their text
fresh
python3 -c 'import sys; b = bytearray(open(sys.argv[1], "rb").read()); assert b[2] & 8; b[67:69] = b"\0\0"; open(sys.argv[1], "wb").write(b)' "$work/c/D/CUST.DAT"
for mode in "" --json --verify; do
  run 1 "$TVDUMP_BIN" $mode D/CUST.DAT && ok "memo size 0 $mode: exit 1" || fail "memo size 0 $mode: exit"
  check "memo size 0 $mode: damaged header" said "damaged header: the file has memos (FILE_MEMO) but a memo size of 0"
  check "memo size 0 $mode: no runtime error" bash -c '! grep -q "runtime error" "$0"' "$work/err.txt"
done

echo "$failures failure(s)"
[ "$failures" == 0 ]
