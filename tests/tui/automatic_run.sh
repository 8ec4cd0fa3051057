# The automatic run on the screen: a failing run shows its message on the
# main window's message line and waits for a key, then ends with exit code 4;
# a successful run of the shipped example converts the file and ends with 0.
source "$(dirname "$0")/tui_lib.bash"
cp "$TVOR_SOURCE_DIR"/examples/CUST.TAL "$TVOR_SOURCE_DIR"/examples/CUST.DAT \
  "$TVOR_SOURCE_DIR"/examples/CUST.MEM "$TVOR_SOURCE_DIR"/examples/CUST.K0? "$TUI_WORK"/
chmod u+w "$TUI_WORK"/*
tui_start
tui send-keys -t t "clear; $TVOR_BIN NOSUCH CUSTOMERS; echo EXIT=\$?" Enter
tui_wait_for "Input file not found"
tui_expect_all "The TALVORA Voren"
if tui_screen | grep -qF "EXIT="; then echo "FAIL: did not wait for a key"; exit 1; fi
tui send-keys -t t Enter
tui_wait_for "EXIT=4"
tui_check_terminal_usable

# A source with errors: the Compiler Errors window lists them; Enter goes on
# to "Source errors", and the failed run ends with 4 after a key.
printf 'BADFILE FILE\n RECORD\nA WIBBLE\n .\n .\n' > "$TUI_WORK/BAD.TAL"
tui send-keys -t t "clear; $TVOR_BIN BAD BADFILE; echo EXIT=\$?" Enter
tui_wait_for "Compiler Errors"
tui_expect_all "'WIBBLE' IS INVALID IN A 'RECORD'" "Press Enter to continue"
tui send-keys -t t Enter
tui_wait_for "Source errors"
tui send-keys -t t Enter
tui_wait_for "EXIT=4"
tui_check_terminal_usable

tui send-keys -t t "clear; $TVOR_BIN CUST CUSTOMERS; echo EXIT=\$?" Enter
tui_wait_for "EXIT=0"
tui_check_terminal_usable
[ -s "$TUI_WORK/CUST.K03" ] || { echo "FAIL: the new BYCITY key file is missing"; exit 1; }
echo "automatic run: ok"
# The pane's shell writes its history as the server goes: let it finish first.
tui kill-server
sleep 0.3
