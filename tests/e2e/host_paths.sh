#!/usr/bin/env bash
# Host paths where a user types them: a relative path with a "/" and an
# absolute one through the keyed form restructure the files they name; the
# plan shows the host file beside the DOS name; a name that is no 8.3 name
# says so; an argument that begins with "/" stays a switch, and the failed
# run says how to write a host path.
set -u
source "$(dirname "$0")/e2e_lib.bash"
run() {  # run WANTED_RC command...
  local want=$1; shift
  "$@" </dev/null >"$work/out.txt" 2>"$work/err.txt"; local rc=$?
  [ "$rc" == "$want" ] || { echo "  exit $rc, wanted $want"; cat "$work/err.txt"; return 1; }
}
mkdir -p "$work/srv/app data" "$work/here/data"
ex="$TVOR_SOURCE_DIR/examples"
cp "$ex"/CUST.TAL "$ex"/CUST.DAT "$ex"/CUST.MEM "$ex"/CUST.K0? "$work/srv/app data/"
cp "$ex"/CUST.TAL "$ex"/CUST.DAT "$ex"/CUST.MEM "$ex"/CUST.K0? "$work/here/data/"
chmod -R u+w "$work"
cd "$work/here" || exit 1
app="$work/srv/app data"

check "absolute, keyed: plan" run 3 "$TVOR_BIN" "S=$app/CUST.TAL" L=CUSTOMERS "I=$app/CUST.DAT" "O=$app/CUST.DAT" --plan
check "the plan shows the host file" grep -qF "Input file : D:\\CUST.DAT ($app/CUST.DAT)" "$work/out.txt"
check "absolute, keyed: run" run 0 "$TVOR_BIN" "S=$app/CUST.TAL" L=CUSTOMERS "I=$app/CUST.DAT" "O=$app/CUST.DAT" /V
check "the named family got its third key" test -f "$app/CUST.K03"
check "nothing written here" test -z "$(ls "$work/here" | grep -v '^data$')"

check "relative: run" run 0 "$TVOR_BIN" data/CUST.TAL CUSTOMERS data/CUST.DAT data/CUST.DAT /V
check "the relative family got its third key" test -f data/CUST.K03

check "a name that is no 8.3 name" run 4 "$TVOR_BIN" data/CUST.TAL CUSTOMERS data/CUSTOMER-2024.DAT /V
check "... says so" grep -qxF "tvor: CUSTOMER-2024.DAT: data file names are 8.3 DOS names" "$work/err.txt"
check "a missing folder" run 4 "$TVOR_BIN" nosuch/CUST.TAL CUSTOMERS /V
check "... says so" grep -qF "nosuch: no such folder" "$work/err.txt"

check "a host path as a switch fails" run 4 "$TVOR_BIN" "$work/here/data/CUST.TAL" CUSTOMERS /V
check "... and says how to write it" grep -qF "(an argument that begins with / is a switch: write S=/path for a host path)" "$work/err.txt"

echo "$failures failed"
[ "$failures" = 0 ]
