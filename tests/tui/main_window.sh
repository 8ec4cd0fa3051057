# tvor without arguments shows the main window; Ctrl-Q (sent as an extended
# key, tmux has extended-keys on) ends it with exit code 0, the version window
# left on the screen and the terminal given back.
source "$(dirname "$0")/tui_lib.bash"
tui_start
tui_run_tvor
tui_expect_all "The TALVORA Voren" "Source File:" "Label      :" "Input File :" "Output File:" \
  "╔════" "╟────" "▒▒▒▒"
tui send-keys -t t C-q
tui_wait_for "EXIT=0"
tui_expect_all "Version  2.1" "T A L V O R A"
tui_check_terminal_usable

# Ctrl-Esc leaves as well.
tui_run_tvor
tui send-keys -t t C-Escape
tui_wait_for "EXIT=0"
tui_check_terminal_usable

# Keys from a pipe are decoded as typed; input that ends without the exit key
# ends the program as a break (exit 255) instead of waiting forever. Either
# way the terminal is given back.
for case in "printf '\\021':EXIT=0" "true:EXIT=255"; do
  tui send-keys -t t "clear; ${case%%:*} | $TVOR_BIN; echo EXIT=\$?" Enter
  tui_wait_for "${case#*:}"
  tui_check_terminal_usable
done
echo "main window: ok"
