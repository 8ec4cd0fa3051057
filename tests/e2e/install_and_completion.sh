#!/usr/bin/env bash
# `make install` puts the manual pages and the bash completion in place; the
# pages render without warnings, and the completion offers options, .TAL
# files for SOURCE, the source's FILE labels for LABEL and .DAT files for
# INPUT and OUTPUT.
set -u
source "$(dirname "$0")/e2e_lib.bash"
build=$(dirname "$TVOR_BIN")

cmake --install "$build" --prefix "$work/inst" >"$work/install.log" 2>&1 || { fail "install"; cat "$work/install.log"; }
for page in tvor tvdump tvhelp; do
  f="$work/inst/share/man/man1/$page.1"
  if [ ! -f "$f" ]; then fail "$page.1 not installed"; continue; fi
  warnings=$(LC_ALL=C.UTF-8 man --warnings -l "$f" 2>&1 >/dev/null)
  [ -z "$warnings" ] && ok "$page(1) renders without warnings" || { fail "$page(1) warnings"; echo "$warnings"; }
  LC_ALL=C.UTF-8 man -l "$f" 2>/dev/null | grep -q "EXIT STATUS" && ok "$page(1) has its exit status" || fail "$page(1) text"
done
"$TVOR_BIN" --help | grep -q "tvor(1)" && ok "--help names the manual page" || fail "--help names no manual page"

comp="$work/inst/share/bash-completion/completions"
[ -f "$comp/tvor" ] && [ -f "$comp/tvdump" ] && ok "completions installed" || fail "completions not installed"

mkdir -p "$work/d/SUB" && cd "$work/d" || exit 1
cp "$TVOR_SOURCE_DIR"/examples/CUST.TAL "$TVOR_SOURCE_DIR"/examples/CUST.DAT .
printf "ORDERS FILE,PRE(ORD),NAME('ORD')\n RECORD\nID LONG\n . .\nOTHER FILE,PRE(OTH)\n RECORD\nID LONG\n . .\n" > ORD.TAL
touch notes.txt old.dat People.map
# complete WORDS...: what the completion offers for the last word
complete_line() {
  bash --norc -c '
    tvor() { "$TVOR_BIN" "$@"; }
    source "$1"; shift
    COMP_WORDS=("$@"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    _tvor
    [ ${#COMPREPLY[@]} -gt 0 ] && printf "%s\n" "${COMPREPLY[@]}" | sort' _ "$comp/tvor" "$@"
}
check_offer() {  # check_offer NAME EXPECTED WORDS...
  local name=$1 want=$2; shift 2
  local got
  got=$(complete_line "$@" | tr '\n' ' ')
  [ "$got" = "$want" ] && ok "$name" || fail "$name: offered '$got', wanted '$want'"
}
check_offer "options" "--plan --progress " tvor --p
check_offer "SOURCE: .TAL files and folders" "CUST.TAL ORD.TAL SUB " tvor ""
check_offer "LABEL: the source's labels" "ORDERS OTHER " tvor ORD ""
check_offer "LABEL: by its first letters" "OTHER " tvor ORD ot
check_offer "LABEL after an option" "CUSTOMERS " tvor --plan CUST ""
check_offer "INPUT: .DAT files" "CUST.DAT SUB old.dat " tvor CUST CUSTOMERS ""
check_offer "OUTPUT by key" "O=CUST.DAT O=SUB O=old.dat " tvor CUST CUSTOMERS O=
check_offer "the owner ID is never completed" "" tvor CUST CUSTOMERS CUST.DAT CUST.DAT ""
check_offer "mapping options" "--map --mapping= " tvor --ma
check_offer "--mapping=: .MAP files and folders" "--mapping=People.map --mapping=SUB " tvor --mapping=
check_offer "an entry after --map is no slot" "CUSTOMERS " tvor CUST --map TOWN=CITY ""
check_offer "the entry of --map is not completed" "" tvor CUST CUSTOMERS --map ""
check_offer "--restore=: folders" "--restore=SUB/ " tvor --restore=
check_offer "--backup=DIR split at =: folders" "SUB/ " tvor CUST CUSTOMERS /V --backup = S

"$TVOR_BIN" ORD --labels >out.txt 2>err.txt && [ "$(cat out.txt)" = "$(printf 'ORDERS\nOTHER')" ] &&
  ok "--labels lists the labels" || fail "--labels: $(cat out.txt err.txt)"
"$TVOR_BIN" notes.txt --labels >out.txt 2>err.txt; rc=$?
[ "$rc" = 4 ] && grep -q "declares no FILE label" err.txt && ok "--labels: none, exit 4" || fail "--labels on a file without labels: exit $rc"

echo "$failures failed"
[ "$failures" = 0 ]
