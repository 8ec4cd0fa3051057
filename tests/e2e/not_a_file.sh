#!/usr/bin/env bash
# A FIFO or a device under the name of a file the program reads (source,
# INCLUDE file, OPTIONS.CTL, COLORS.CTL, data, memo and key files, the report)
# is refused with the message of a file that cannot be opened there; nothing
# waits on it. Every run is bounded by `timeout`: exit code 124 is a hang.
set -u
source "$(dirname "$0")/e2e_lib.bash"

# run NAME WANTED_RC WANTED_STDERR_LINE tvor-args...: the wanted line must be
# one of standard error's lines ("" when standard error must be empty).
run() {
  local name=$1 want_rc=$2 want_line=$3; shift 3
  timeout 10 "$TVOR_BIN" "$@" </dev/null >out.txt 2>err.txt
  local rc=$?
  if [ "$rc" = 124 ]; then fail "$name: hung"; return; fi
  if [ "$rc" != "$want_rc" ]; then fail "$name: exit $rc, wanted $want_rc"; cat err.txt; return; fi
  if [ -z "$want_line" ]; then
    [ -s err.txt ] && { fail "$name: standard error not empty"; cat err.txt; return; }
  elif ! tr -d '\r' <err.txt | awk -v p="$want_line" 'index($0, p) == 1 { found = 1 } END { exit !found }'; then
    fail "$name: no line '$want_line' on standard error"; cat err.txt; return
  fi
  ok "$name"
}
# fresh: a folder with the example family and its source.
fresh() {
  rm -rf "$work/run"; mkdir "$work/run"; cd "$work/run" || exit 1
  cp "$TVOR_SOURCE_DIR"/examples/CUST.* .
}
still_fifo() { [ -p "$1" ] && ok "$1 is still the FIFO" || fail "$1 is no longer the FIFO"; }
verified() { timeout 10 "$TVDUMP_BIN" --verify "$1" >/dev/null 2>&1 && ok "$1 verifies" || fail "$1 does not verify"; }

fresh; mkfifo PIPE.TAL
run "source FIFO" 4 "tvor: Source errors" PIPE CUSTOMERS /V
grep -q "IMMEDIATE END OF COMPILE - ABORT!" err.txt && ok "source FIFO: the compile ends at once" || fail "source FIFO: no abort message"
still_fifo PIPE.TAL

fresh; ln -s /dev/zero ZERO.TAL
run "source device" 4 "tvor: Source errors" ZERO CUSTOMERS /V

fresh; mkfifo PART.INC; { printf " INCLUDE('PART.INC')\n"; cat CUST.TAL; } > WITHINC.TAL
run "INCLUDE FIFO" 4 "tvor: Source errors" WITHINC CUSTOMERS CUST.DAT NEW.DAT /V
grep -q "CANNOT ACCESS 'INCLUDE' FILE" err.txt && ok "INCLUDE FIFO: message 63" || fail "INCLUDE FIFO: no include message"
still_fifo PART.INC

# Control files: a FIFO there is as good as no file; the built-in values stay.
fresh; mkfifo OPTIONS.CTL COLORS.CTL
run "OPTIONS.CTL and COLORS.CTL FIFOs in the working folder" 0 "" CUST CUSTOMERS CUST.DAT NEW.DAT /V
verified NEW.DAT
fresh; mkdir CTL; mkfifo CTL/OPTIONS.CTL CTL/COLORS.CTL
TVOR_PATH='C:\CTL' run "OPTIONS.CTL and COLORS.CTL FIFOs on the program's PATH" 0 "" CUST CUSTOMERS CUST.DAT NEW.DAT /V
verified NEW.DAT
still_fifo CTL/OPTIONS.CTL

fresh; mkfifo PIPE.DAT
run "input data file FIFO" 4 "tvor: cannot open C:\\PIPE.DAT: not a regular file" CUST CUSTOMERS PIPE.DAT NEW.DAT /V
still_fifo PIPE.DAT
[ -e NEW.DAT ] && fail "input FIFO: an output file was made" || ok "input FIFO: no output file"
fresh; ln -s /dev/zero ZERO.DAT
run "input data file device" 4 "tvor: cannot open C:\\ZERO.DAT: not a regular file" CUST CUSTOMERS ZERO.DAT NEW.DAT /V

fresh; rm CUST.MEM; mkfifo CUST.MEM
run "memo file FIFO" 4 "tvor: cannot open C:\\CUST.MEM: not a regular file" CUST CUSTOMERS CUST.DAT NEW.DAT /V
still_fifo CUST.MEM

# Names the program writes: an existing FIFO is put aside by the new file
# (replacement by rename), never opened and waited on.
fresh; mkfifo NEW.DAT
run "output data file FIFO" 0 "" CUST CUSTOMERS CUST.DAT NEW.DAT /V
[ -f NEW.DAT ] && ok "the output FIFO was replaced by the data file" || fail "NEW.DAT is not a file"
verified NEW.DAT
fresh; mkfifo NEW.K01
run "key file FIFO" 0 "" CUST CUSTOMERS CUST.DAT NEW.DAT /V
verified NEW.DAT
fresh; printf "BADFILE FILE\n RECORD\nA WIBBLE\n .\n .\n" > BAD.TAL; mkfifo BAD.ERR
run "error file FIFO" 4 "tvor: Source errors" BAD BADFILE /V
[ -f BAD.ERR ] && ok "the error file was written" || fail "BAD.ERR is not a file"

fresh; mkfifo REPORT.TXT
run "report FIFO" 4 "tvor: the report cannot be written to REPORT.TXT: not a regular file" \
  CUST CUSTOMERS CUST.DAT NEW.DAT /V --report=REPORT.TXT
still_fifo REPORT.TXT

fresh; mkfifo PIPE.DAT
timeout 10 "$TVDUMP_BIN" PIPE.DAT >/dev/null 2>err.txt; rc=$?
[ "$rc" = 2 ] && grep -q "cannot be opened" err.txt && ok "tvdump on a FIFO" || { fail "tvdump on a FIFO: exit $rc"; cat err.txt; }
timeout 10 "$TVDUMP_BIN" --verify PIPE.DAT >/dev/null 2>&1; rc=$?
[ "$rc" = 2 ] && ok "tvdump --verify on a FIFO" || fail "tvdump --verify on a FIFO: exit $rc"

echo "$failures failed"
[ "$failures" = 0 ]
