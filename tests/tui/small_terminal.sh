# On a terminal smaller than 80x25 tvor shows a notice instead of a cut
# picture; once the terminal is large enough the main window is drawn.
source "$(dirname "$0")/tui_lib.bash"
tui_start 60 20
tui send-keys -t t "clear; $TVOR_BIN; echo EXIT=\$?" Enter
tui_wait_for "needs a terminal of 80 columns and 25 rows"
tui resize-window -t t -x 80 -y 25
tui_wait_for "The TALVORA Voren"
tui_expect_all "Source File:" "Output File:"
tui send-keys -t t C-q
tui_wait_for "EXIT=0"
tui_check_terminal_usable
echo "small terminal: ok"
