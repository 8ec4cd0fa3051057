# SIGTERM while the main window is shown puts the terminal back; a
# suspended and continued tvor draws its picture again.
source "$(dirname "$0")/../tui_lib.bash"
tui_start
tui send-keys -t t "$TVOR_BIN; echo EXIT=\$?" Enter
tui_wait_for "The TALVORA Voren"
pid=$(tui_program_pid)
[ -n "$pid" ] || { echo "FAIL: no program pid"; exit 1; }

kill -TSTP "$pid"
tui_wait_for "Stopped"
tui send-keys -t t "clear; fg" Enter
tui_wait_for "The TALVORA Voren"

kill -TERM "$pid"
tui_wait_for "Terminated"  # the shell reports the signal (the job was resumed with fg)
tui_check_terminal_usable
echo "signals: ok"
