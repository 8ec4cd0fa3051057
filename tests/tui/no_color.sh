# NO_COLOR (set and not empty) and TERM=dumb show the screen with the
# monochrome attributes: no colour in the picture, the same texts. An empty
# NO_COLOR changes nothing.
source "$(dirname "$0")/tui_lib.bash"
tui_start
# The colours other than black, grey and white that the pane shows (as SGR
# codes of foreground and background).
colours() {
  tui capture-pane -t t -p -e | grep -oE $'\x1b\\[[0-9;]*m' | tr -d $'\x1b[m' | tr ';' '\n' |
    { grep -vxE '0|1|5|7|30|37|40|47|90|97|100|107|39|49' || true; } | sort -u | wc -l
}

tui send-keys -t t "clear; $TVOR_BIN; echo EXIT=\$?" Enter
tui_wait_for "The TALVORA Voren"
coloured=$(colours)
[ "$coloured" -gt 0 ] || { echo "FAIL: the colour screen shows no colour"; exit 1; }
tui send-keys -t t C-q
tui_wait_for "EXIT=0"

for how in "NO_COLOR=1" "TERM=dumb" "NO_COLOR="; do
  tui send-keys -t t "clear; env $how $TVOR_BIN; echo EXIT=\$?" Enter
  tui_wait_for "The TALVORA Voren"
  tui_expect_all "Source File:" "Output File:"
  n=$(colours)
  case $how in
    NO_COLOR=) [ "$n" = "$coloured" ] || { echo "FAIL: an empty NO_COLOR changed the colours ($n)"; exit 1; } ;;
    *) [ "$n" = 0 ] || { echo "FAIL: $how still shows $n colours"; exit 1; } ;;
  esac
  tui send-keys -t t C-q
  tui_wait_for "EXIT=0"
done
tui_check_terminal_usable
echo "no colour: ok"
