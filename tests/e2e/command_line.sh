#!/usr/bin/env bash
# The tvor binary's command line: version query, exit codes, owner ID hidden.
set -u
fail=0
check() {  # name expected-code actual-code
  if [ "$2" != "$3" ]; then echo "FAIL $1: exit $3, expected $2"; fail=1; fi
}
out=$("$TVOR_BIN" '!'); check "version query" 0 $?
[ "$out" = $'The TALVORA Voren - Version 2.1 Release 2110\r' ] || { echo "FAIL version line: $out"; fail=1; }
out=$("$TVOR_BIN" --version); check "--version" 0 $?
[ "$out" = $'The TALVORA Voren - Version 2.1 Release 2110\r' ] || { echo "FAIL --version line: $out"; fail=1; }
"$TVOR_BIN" --help | grep -q usage; check "--help" 0 $?
"$TVOR_BIN" /V >/dev/null 2>&1; check "V alone" 4 $?
"$TVOR_BIN" prog.tal /V >/dev/null 2>&1; check "V without label" 4 $?
out=$("$TVOR_BIN" 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19); check "19 arguments" 255 $?
[ "$out" = $'\r\nToo many arguments on the command line!\r' ] || { echo "FAIL too-many text: $out"; fail=1; }
# No stub may look successful: until the session exists, a run fails loudly.
err=$("$TVOR_BIN" prog.tal cust /V 2>&1 >/dev/null); code=$?
[ "$code" != 0 ] || { echo "FAIL session stub exited 0"; fail=1; }
[ -n "$err" ] || { echo "FAIL session stub said nothing"; fail=1; }
exit $fail
