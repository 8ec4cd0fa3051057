# The mapping screen and mapping files on a real terminal: a run given
# --mapping opens the mapping screen with the file's entry set; one more
# entry is changed on the screen, and Ctrl-S writes the mapping as shown to
# the file its prompt offers (PEOPLE.MAP beside the source). The interactive
# conversion and a silent batch that takes that file give the same bytes.
source "$(dirname "$0")/tui_lib.bash"
GEN=$(dirname "$TVOR_BIN")/bench/bench_restructure_data
mkdir "$TUI_WORK/a" && cd "$TUI_WORK/a"
printf "PEOPLE FILE,PRE(OLD),NAME('PEOPLE')\n RECORD\nNAME STRING(20)\nCITY STRING(20)\nZIP LONG\n . .\n" > OLD.TAL
printf "PEOPLE FILE,PRE(NEW),NAME('PEOPLE')\n RECORD\nNAME STRING(20)\nTOWN STRING(20)\nPOSTCODE LONG\n . .\n" > PEOPLE.TAL
printf 'NAME=Ada|CITY=London|ZIP=12345\nNAME=Grace|CITY=Arlington|ZIP=22201\n' |
  "$GEN" OLD.TAL PEOPLE PEOPLE.DAT >/dev/null
printf '# set before the screen opens\n[PEOPLE]\nTOWN = CITY\n' > start.map
cp -r "$TUI_WORK/a" "$TUI_WORK/b"
export SOURCE_DATE_EPOCH=1700000000

tui_start
tui send-keys -t t "cd $TUI_WORK/a; clear; SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH $TVOR_BIN --mapping=start.map; echo EXIT=\$?" Enter
tui_wait_for "The TALVORA Voren"
tui send-keys -t t "people" Enter "people" Enter
tui_wait_for "PEOPLE.DAT"
tui send-keys -t t Enter Enter      # input file, output file: the mapping screen
tui_wait_for "Press Ctrl-Enter to Convert"
tui_expect_all "1  NAME                1  NAME" "2  TOWN                2  CITY" \
  "3  POSTCODE               (New Field)"
# POSTCODE from ZIP, on the screen: the pick list's fourth line.
tui send-keys -t t Down Down Enter
tui_wait_for "3  ZIP"
tui send-keys -t t Down Down Down Enter
tui_wait_for "3  POSTCODE            3  ZIP"
tui send-keys -t t C-s
tui_wait_for "Save Field Mapping"
tui_expect_all "File: C:\\PEOPLE.MAP" "Press Enter to Save, Esc to Cancel"
tui send-keys -t t Enter
tui_wait_for "Mapping written to PEOPLE.MAP"
tui_expect_all "3  POSTCODE            3  ZIP"
[ "$(cat PEOPLE.MAP)" = "$(printf '[PEOPLE]\nNAME = NAME\nTOWN = CITY\nPOSTCODE = ZIP')" ] ||
  { echo "FAIL: the mapping file holds:"; cat PEOPLE.MAP; exit 1; }
tui send-keys -t t C-j              # Ctrl-Enter (its fallback): convert
deadline=$((SECONDS + TUI_TIMEOUT))
until ! tui_screen | grep -q "PEOPLE.DAT"; do
  ((SECONDS < deadline)) || { echo "FAIL: the conversion did not finish"; tui_screen; exit 1; }
  sleep 0.05
done
tui send-keys -t t C-q
tui_wait_for "EXIT=0"

cd "$TUI_WORK/b"
"$TVOR_BIN" PEOPLE PEOPLE /V "--mapping=$TUI_WORK/a/PEOPLE.MAP" </dev/null ||
  { echo "FAIL: the batch run with the saved mapping"; exit 1; }
cmp "$TUI_WORK/a/PEOPLE.DAT" PEOPLE.DAT ||
  { echo "FAIL: the batch run's file differs from the interactive one"; exit 1; }
"${TVDUMP_BIN:-$(dirname "$TVOR_BIN")/tvdump}" PEOPLE.DAT | grep -q "22201" ||
  { echo "FAIL: POSTCODE did not take ZIP's values"; exit 1; }
echo "mapping file: ok"
tui kill-server
sleep 0.3
