#!/usr/bin/env bash
# Work files left behind by a failed run never take the place of the memo
# file a data file really uses: neither a .M00 whose .T00 was deleted by hand,
# nor one that a later run keeping its memos by link would have left alone.
set -u
source "$(dirname "$0")/e2e_lib.bash"
ex="$TVOR_SOURCE_DIR/examples"
fresh() {
  rm -rf "$work/d"; mkdir -p "$work/d"; cd "$work/d" || exit 1
  cp "$ex"/OLDCUST.TAL "$ex"/CUST.TAL "$ex"/CUST.DAT "$ex"/CUST.MEM "$ex"/CUST.K0? .
  chmod u+w ./*
  touch -d '1 hour ago' CUST.DAT CUST.MEM
  cp CUST.MEM MEM.orig
}
# OLDCUST.TAL declares the layout CUST.DAT has: the memos stay where they are.
keep_memos() { "$TVOR_BIN" OLDCUST CUSTOMERS /V </dev/null >out.txt 2>&1 || { fail "$1: run failed"; cat out.txt; }; }
check() {
  cmp -s CUST.MEM MEM.orig && ok "$1: memo file intact" || fail "$1: memo file replaced"
  [ ! -e CUST.M00 ] && ok "$1: stale .M00 removed" || fail "$1: stale .M00 left"
  "$TVDUMP_BIN" --verify CUST.DAT >out.txt 2>&1 || { fail "$1: verify"; cat out.txt; }
}

for kind in garbage "empty memo file"; do
  fresh
  # its .T00 was deleted by hand
  if [ "$kind" = garbage ]; then printf 'garbage from a failed run' > CUST.M00; else head -c 6 CUST.MEM > CUST.M00; fi
  keep_memos "hand-deleted .T00, $kind"
  check "hand-deleted .T00, $kind"
done

# A run that converts the memos fails on a full disk: it deletes the work
# files it wrote, and later runs that keep the memos by link leave the memo
# file alone.
fresh
cp CUST.DAT DAT.orig
env TVOR_FAULT_SPACE_LEFT=600 "$TVOR_BIN" CUST CUSTOMERS /V </dev/null >out.txt 2>&1
[ $? = 5 ] && ok "failed run: exit 5" || fail "failed run: exit code"
left=$(ls | grep -E '\.(T00|M00|W..|KTP)$')
[ -z "$left" ] && ok "failed run deleted its work files" || fail "failed run left $left"
cmp -s CUST.DAT DAT.orig && ok "failed run: data file intact" || fail "failed run: data file changed"
keep_memos "run after a failed one"
keep_memos "second run after a failed one"
check "after a failed run"

[ "$failures" = 0 ]
