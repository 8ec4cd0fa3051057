# The form survives the terminal's size changing under it: shrunk below 80x25
# it gives way to the notice, enlarged again it is drawn whole with what was
# typed, and the typing goes on in the same field.
source "$(dirname "$0")/tui_lib.bash"
tui_start
tui_run_tvor
tui send-keys -t t "abc"
tui_wait_for "ABC"
tui resize-window -t t -x 70 -y 20
tui_wait_for "needs a terminal of 80 columns and 25 rows"
tui resize-window -t t -x 80 -y 25
tui_wait_for "The TALVORA Voren"
tui_expect_all "Source File:" "ABC" "Output File:"
tui send-keys -t t "def"
tui_wait_for "ABCDEF"
tui send-keys -t t C-q
tui_wait_for "EXIT=0"
tui_check_terminal_usable
echo "form resize: ok"
