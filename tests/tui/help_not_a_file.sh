#!/usr/bin/env bash
# F1 where the help file's name is a FIFO: help is refused at once ("No help
# is available") instead of waiting for a writer that never comes, the
# message closes with Esc, and Ctrl-Q still leaves the program.
source "$(dirname "$0")/tui_lib.bash"

# The only places searched for TVOR.HLP (the working folder and the program's
# PATH, here the working folder alone) hold a FIFO of that name.
mkfifo "$TUI_WORK/TVOR.HLP"
tui_start
tui send-keys -t t "clear; TVOR_PATH='C:\\' $TVOR_BIN; echo EXIT=\$?" Enter
tui_wait_for "The TALVORA Voren"
before=$(tui capture-pane -e -p -t t)
# Twice: nothing was loaded the first time, so the second F1 asks again.
for attempt in 1 2; do
  tui send-keys -t t F1
  tui_wait_for "No help is available"
  tui send-keys -t t Escape
  deadline=$((SECONDS + TUI_TIMEOUT))
  until [ "$(tui capture-pane -e -p -t t)" = "$before" ]; do
    ((SECONDS < deadline)) || { echo "FAIL: the message stayed ($attempt); screen:"; tui_screen; exit 1; }
    sleep 0.05
  done
done
tui send-keys -t t C-q
tui_wait_for "EXIT=0"
tui_check_terminal_usable
[ -p "$TUI_WORK/TVOR.HLP" ] || { echo "FAIL: the FIFO was replaced"; exit 1; }
echo "help_not_a_file: ok"
tui kill-server
sleep 0.3
