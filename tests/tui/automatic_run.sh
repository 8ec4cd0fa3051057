# The automatic run on the screen: a failing run shows its message on the
# main window's message line and hands over to the form, the cursor on the
# field to correct (without a terminal on standard input it ends with exit
# code 4 instead of waiting); a successful run of the shipped example converts
# the file and ends with 0.
source "$(dirname "$0")/tui_lib.bash"
expect_cursor() {  # row column, 1-based
  local want="$(($1 - 1)),$(($2 - 1))" deadline=$((SECONDS + TUI_TIMEOUT)) at
  while ((SECONDS < deadline)); do
    at=$(tui display-message -p -t t '#{cursor_y},#{cursor_x}')
    [ "$at" = "$want" ] && return 0
    sleep 0.05
  done
  echo "FAIL: cursor at $at, wanted $want (0-based)"; tui_screen; exit 1
}
cp "$TVOR_SOURCE_DIR"/examples/CUST.TAL "$TVOR_SOURCE_DIR"/examples/CUST.DAT \
  "$TVOR_SOURCE_DIR"/examples/CUST.MEM "$TVOR_SOURCE_DIR"/examples/CUST.K0? "$TUI_WORK"/
chmod u+w "$TUI_WORK"/*
tui_start
tui send-keys -t t "clear; $TVOR_BIN NOSUCH CUSTOMERS; echo EXIT=\$?" Enter
tui_wait_for "Input file not found"
tui_expect_all "The TALVORA Voren" "NOSUCH" "CUSTOMERS"
expect_cursor 5 29
if tui_screen | grep -qF "EXIT="; then echo "FAIL: did not hand over to the form"; exit 1; fi
tui send-keys -t t C-q
tui_wait_for "EXIT=0"
tui_check_terminal_usable
# Standard input not a terminal: nobody can take the form over, so the run
# ends with 4 at once.
tui send-keys -t t "clear; $TVOR_BIN NOSUCH CUSTOMERS </dev/null; echo EXIT=\$?" Enter
tui_wait_for "EXIT=4"
tui_check_terminal_usable

# A source with errors: the Compiler Errors window lists them; Enter goes back
# to the form with "Source errors" and the cursor on the Source File field.
printf 'BADFILE FILE\n RECORD\nA WIBBLE\n .\n .\n' > "$TUI_WORK/BAD.TAL"
tui send-keys -t t "clear; $TVOR_BIN BAD BADFILE; echo EXIT=\$?" Enter
tui_wait_for "Compiler Errors"
tui_expect_all "'WIBBLE' IS INVALID IN A 'RECORD'" "Press Enter to continue"
tui send-keys -t t Enter
tui_wait_for "Source errors"
expect_cursor 5 29
if tui_screen | grep -qF "Compiler Errors"; then echo "FAIL: the window stayed"; exit 1; fi
tui send-keys -t t C-q
tui_wait_for "EXIT=0"
tui_check_terminal_usable

tui send-keys -t t "clear; $TVOR_BIN CUST CUSTOMERS; echo EXIT=\$?" Enter
tui_wait_for "EXIT=0"
tui_check_terminal_usable
[ -s "$TUI_WORK/CUST.K03" ] || { echo "FAIL: the new BYCITY key file is missing"; exit 1; }
# OWNER(variable) and an input file with an owner ID: both owner IDs are asked
# for in prompts that show dots only, and the file is rescrambled.
printf "SECFILE FILE,PRE(SEC),NAME('SEC')\n OWNER(PASSWORD),ENCRYPT\n RECORD\nID LONG\n . .\n" > "$TUI_WORK/SEC.TAL"
sed 's/OWNER(PASSWORD)/OWNER(\x27alpha\x27)/' "$TUI_WORK/SEC.TAL" > "$TUI_WORK/OLDSEC.TAL"
(cd "$TUI_WORK" && printf 'ID=1\nID=2\n' | "$(dirname "$TVOR_BIN")/bench/bench_restructure_data" OLDSEC.TAL SECFILE SEC.DAT)
tui send-keys -t t "clear; $TVOR_BIN SEC SECFILE; echo EXIT=\$?" Enter
tui_wait_for "Owner ID required for SEC.DAT"
tui send-keys -t t "beta"
tui_wait_for "Owner ID: ...."
if tui_screen | grep -qF "beta"; then echo "FAIL: the owner ID shows in clear"; exit 1; fi
# Typed ahead: the input file's prompt takes the keys when it comes up.
tui send-keys -t t Enter "alpha" Enter
tui_wait_for "EXIT=0"
tui_check_terminal_usable
echo "automatic run: ok"
# The pane's shell writes its history as the server goes: let it finish first.
tui kill-server
sleep 0.3
