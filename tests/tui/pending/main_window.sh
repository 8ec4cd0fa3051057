# tvor without arguments shows the main window; Ctrl-Q ends it with the
# version window left on the screen and the terminal given back.
source "$(dirname "$0")/../tui_lib.bash"
tui_start
tui send-keys -t t "$TVOR_BIN; echo EXIT=\$?" Enter
tui_wait_for "The TALVORA Voren"
screen=$(tui_screen)
for text in "Source File:" "Label      :" "Input File :" "Output File:" "╔════" "╟────" "▒▒▒▒"; do
  grep -qF -- "$text" <<<"$screen" || { echo "FAIL: '$text' missing"; echo "$screen"; exit 1; }
done
tui send-keys -t t C-q
tui_wait_for "EXIT=0"
tui_wait_for "Version  2.1"
tui_screen | grep -qF "T A L V O R A" || { echo "FAIL: no version window"; tui_screen; exit 1; }
tui_check_terminal_usable
echo "main window: ok"
