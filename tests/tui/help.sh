# F1 on a field shows its help screen beside it: the main form's topic below
# the Source File field, the owner-ID topic on the owner-ID prompt's field; a
# hotspot leads on, PgUp comes back, and Esc closes help with the screen
# exactly as it was, colours included. F1 in the Compiler Errors window shows
# the help on compiler messages.
source "$(dirname "$0")/tui_lib.bash"

tui_start
tui_run_tvor
before=$(tui capture-pane -e -p -t t)
tui send-keys -t t F1
tui_wait_for "The main form"
tui_expect_all "Source File  the TALVORA program"
# Row 6, right below the field: the window's top line.
[[ "$(tui_screen | sed -n 6p)" == *"═ The main form ═"* ]] || { echo "FAIL: not below the field"; tui_screen; exit 1; }
tui send-keys -t t Tab
sleep 0.2
tui send-keys -t t Enter
tui_wait_for "Choosing a label"
tui send-keys -t t PPage
tui_wait_for "The main form"
tui send-keys -t t Escape
wait_for_exact_screen "$before"
tui send-keys -t t C-q
tui_wait_for "EXIT=0"
tui_check_terminal_usable

printf "SECFILE FILE,PRE(SEC),NAME('SEC')\n OWNER(PASSWORD),ENCRYPT\n RECORD\nID LONG\n . .\n" > "$TUI_WORK/SEC.TAL"
tui send-keys -t t "clear; $TVOR_BIN SEC SECFILE; echo EXIT=\$?" Enter
tui_wait_for "Owner ID required for SEC.DAT"
before=$(tui capture-pane -e -p -t t)
tui send-keys -t t F1
tui_wait_for "obfuscation, not encryption"
tui_expect_all "Owner IDs" "Running without the form"
tui send-keys -t t r
sleep 0.2
tui send-keys -t t Enter
tui_wait_for "silent batch"
if tui_screen | grep -qF "obfuscation"; then echo "FAIL: the owner-ID screen is still shown"; exit 1; fi
tui send-keys -t t PPage
tui_wait_for "obfuscation, not encryption"
tui send-keys -t t Escape
wait_for_exact_screen "$before"
tui send-keys -t t Escape
# The failed automatic run hands over to the form; Ctrl-Q leaves it.
deadline=$((SECONDS + TUI_TIMEOUT))
while tui_screen | grep -qF "Owner ID:"; do
  ((SECONDS < deadline)) || { echo "FAIL: the prompt stayed"; tui_screen; exit 1; }
  sleep 0.05
done
tui send-keys -t t C-q
tui_wait_for "EXIT="
tui_check_terminal_usable

printf 'BADFILE FILE\n RECORD\nA WIBBLE\n .\n .\n' > "$TUI_WORK/BAD.TAL"
tui send-keys -t t "clear; $TVOR_BIN BAD BADFILE; echo EXIT=\$?" Enter
tui_wait_for "Compiler Errors"
before=$(tui capture-pane -e -p -t t)
tui send-keys -t t F1
tui_wait_for "SOURCE.ERR"
tui send-keys -t t Escape
wait_for_exact_screen "$before"
tui send-keys -t t Enter
tui_wait_for "Source errors"
tui send-keys -t t C-q
tui_wait_for "EXIT=0"
tui_check_terminal_usable
echo "help: ok"
tui kill-server
sleep 0.3
