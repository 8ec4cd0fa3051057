# Typing into a form field on a real terminal: the characters appear in the
# field as typed, Backspace, Home and Ins edit them, Enter leaves the field
# with the value, and Ctrl-Q leaves the form with the terminal given back.
source "$(dirname "$0")/tui_lib.bash"
: "${TVOR_WIDGET_HARNESS:?TVOR_WIDGET_HARNESS must name the widget test program}"
tui_start
tui send-keys -t t "clear; $TVOR_WIDGET_HARNESS; echo EXIT=\$?" Enter
tui_wait_for "Widget harness"
tui send-keys -t t -l "hello wurld"
tui_wait_for "hello wurld"
tui send-keys -t t BSpace BSpace BSpace BSpace
tui send-keys -t t -l "orld"
tui_wait_for "hello world"
tui send-keys -t t Home Insert  # insert mode: the text moves right
tui send-keys -t t -l "Say "
tui_wait_for "Say hello world"
tui send-keys -t t Enter
tui_wait_for "NAME [Say hello world  "
tui send-keys -t t C-q
tui_wait_for "EXIT=0"
tui_check_terminal_usable
echo "widget form: ok"
