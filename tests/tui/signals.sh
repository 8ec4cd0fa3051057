# A suspended and continued tvor draws its picture again; SIGTERM, SIGINT and
# SIGHUP while the main window is shown put the terminal back and say so.
source "$(dirname "$0")/tui_lib.bash"
tui_start
tui_run_tvor
pid=$(tui_program_pid)
kill -TSTP "$pid"
tui_wait_for "Stopped"
tui send-keys -t t "clear; fg" Enter
tui_wait_for "The TALVORA Voren"
tui_expect_all "Source File:" "╔════"

# A break ends the program with 255 and a line on standard error, below the
# picture, once the terminal is put back.
for signal in TERM INT HUP; do
  tui_run_tvor
  pid=$(tui_program_pid)
  kill -"$signal" "$pid"
  tui_wait_for "tvor: interrupted"
  tui_check_terminal_usable
done
echo "signals: ok"
