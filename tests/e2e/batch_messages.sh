#!/usr/bin/env bash
# Standard error of silent batch runs: nothing for a run that ends with exit
# code 0 (create mode included), one line saying why for every exit code 4.
set -u
source "$(dirname "$0")/e2e_lib.bash"
cd "$work" || exit 1

# run NAME WANTED_RC WANTED_STDERR args...
run() {
  local name=$1 want_rc=$2 want_err=$3; shift 3
  timeout 60 "$TVOR_BIN" "$@" </dev/null >out.txt 2>err.txt
  local rc=$?
  if [ "$rc" = "$want_rc" ] && [ "$(cat err.txt)" = "$want_err" ]; then ok "$name"
  else fail "$name: exit $rc, standard error:"; cat err.txt; fi
}

printf "CUSTOMERS FILE,PRE(CUS),NAME('CUST')\nBYID KEY(CUS:ID)\n RECORD\nID LONG\n . .\n" > CUST.TAL
run "create mode says nothing" 0 "" CUST CUSTOMERS /V
[ -s CUST.DAT ] && ok "create mode made the file" || fail "create mode made no file"
run "a label the source does not hold" 4 "tvor: File label NOSUCH not found in C:\\CUST.TAL" CUST NOSUCH /V
printf " OMIT('**')\nCUSTOMERS FILE,NAME('OMIT')\n RECORD\nID LONG\n . .\n" > OMIT.TAL
run "an unclosed OMIT" 4 "tvor: File label CUSTOMERS not found in C:\\OMIT.TAL (an OMIT block runs to the end of the source)" OMIT CUSTOMERS /V

printf "SECRET FILE,PRE(SEC),NAME('SEC')\n OWNER('alpha')\n RECORD\nID LONG\n . .\n" > SEC.TAL
run "owner file created" 0 "" SEC SECRET /V
run "an owner ID required and none given" 4 "tvor: Owner ID required for SEC.DAT" SEC SECRET /V
run "with the owner ID" 0 "" SEC SECRET SEC.DAT SEC.DAT alpha /V

# A run that succeeds with losses still ends with 0 and names each kind once.
ex="$TVOR_SOURCE_DIR/examples"
cp "$ex"/CUST.TAL "$ex"/CUST.DAT "$ex"/CUST.MEM "$ex"/CUST.K0? . && chmod u+w CUST.*
sed -e 's/BYNAME    KEY(CUS:NAME),DUP,NOCASE/BYNAME    KEY(CUS:CITY),NOCASE/' -e 's/MEMO(200)/MEMO(5)/' CUST.TAL > LOSS.TAL
run "duplicates and cut memos: exit 0 and one warning each" 0 \
  "$(printf 'tvor: warning: 1 duplicate value under KEY BYNAME, listed in C:\\CUST.BLD\ntvor: warning: 3 memos cut to the new memo size of 5 in C:\\CUST.DAT')" \
  LOSS CUSTOMERS /V
sed -e '/NOTES/d' CUST.TAL > NOMEMO.TAL
run "memos dropped: exit 0 and a warning" 0 \
  "tvor: warning: 3 memos dropped: the new layout of C:\\CUST.DAT has no memos" NOMEMO CUSTOMERS /V

echo "$failures failed"
[ "$failures" = 0 ]
