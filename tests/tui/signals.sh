# A suspended and continued tvor draws its picture again; SIGTERM, SIGINT and
# SIGHUP while the main window is shown put the terminal back.
source "$(dirname "$0")/tui_lib.bash"
tui_start
tui_run_tvor
pid=$(tui_program_pid)
kill -TSTP "$pid"
tui_wait_for "Stopped"
tui send-keys -t t "clear; fg" Enter
tui_wait_for "The TALVORA Voren"
tui_expect_all "Source File:" "╔════"

# The shell reports how the job ended (after SIGINT it drops the rest of the
# command line and only prompts again).
for signal in TERM:Terminated INT:ready$ HUP:Hangup; do
  tui_run_tvor
  pid=$(tui_program_pid)
  kill -"${signal%%:*}" "$pid"
  tui_wait_for "${signal#*:}"
  tui_check_terminal_usable
done
echo "signals: ok"
