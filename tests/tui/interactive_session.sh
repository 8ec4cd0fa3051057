# A whole interactive session on a real terminal, from an empty form to
# finished files: the source name typed, the label picked from the label pick
# list, the names from the declaration accepted, one mapping entry changed to
# another input field, Ctrl-Enter to convert. A second pass in the same
# session restructures an owner-protected file, whose owner ID prompt shows
# dots only. Checked with tvdump --verify and the field values.
source "$(dirname "$0")/tui_lib.bash"
GEN=$(dirname "$TVOR_BIN")/bench/bench_restructure_data
TVDUMP=${TVDUMP_BIN:-$(dirname "$TVOR_BIN")/tvdump}
cd "$TUI_WORK"
printf "PEOPLE FILE,PRE(OLD),NAME('PEOPLE')\n RECORD\nNAME STRING(20)\nCITY STRING(20)\n . .\n" > OLD.TAL
printf 'NAME=Ada|CITY=London\nNAME=Grace|CITY=Arlington\n' | "$GEN" OLD.TAL PEOPLE PEOPLE.DAT >/dev/null
# Two FILEs, so the label pick list has a choice; TOWN has no input field of
# its name and is fed from CITY on the mapping screen.
cat > NEW.TAL <<'TAL'
OTHER  FILE,PRE(OTH),NAME('OTHER')
        RECORD
X         LONG
        . .
PEOPLE FILE,PRE(NEW),NAME('PEOPLE')
        RECORD
NAME      STRING(20)
TOWN      STRING(24)
AGE       LONG
        . .
TAL
printf "SECFILE FILE,PRE(SEC),NAME('SEC')\n OWNER('beta'),ENCRYPT\n RECORD\nID LONG\n . .\n" > SEC.TAL
sed "s/'beta'/'alpha'/" SEC.TAL > OLDSEC.TAL
printf 'ID=1\nID=2\n' | "$GEN" OLDSEC.TAL SECFILE SEC.DAT >/dev/null
cursor() { tui display-message -p -t t '#{cursor_y},#{cursor_x}'; }
expect_cursor() {  # row column, 1-based
  local want="$(($1 - 1)),$(($2 - 1))" deadline=$((SECONDS + TUI_TIMEOUT))
  while ((SECONDS < deadline)); do [ "$(cursor)" = "$want" ] && return 0; sleep 0.05; done
  echo "FAIL: cursor at $(cursor), wanted $want (0-based)"; tui_screen; exit 1
}

tui_start
tui_run_tvor
expect_cursor 5 29
tui send-keys -t t "new" Enter
expect_cursor 6 29
tui_expect_all "NEW.TAL"
tui send-keys -t t Enter            # no label: the label pick list
tui_wait_for "OTHER"
tui_expect_all "PEOPLE"
tui send-keys -t t Down Enter
tui_wait_for "PEOPLE.DAT"
expect_cursor 7 29
tui send-keys -t t Enter            # input file
expect_cursor 8 29
tui send-keys -t t Enter            # output file: the mapping list
tui_wait_for "Get Output Field"
tui_wait_for "Press Ctrl-Enter to Convert"
tui_expect_all "1  NAME                1  NAME" "2  TOWN                   (New Field)" \
  "Records will be converted"
tui send-keys -t t Down Enter       # TOWN: the input-field pick list
tui_wait_for "2  CITY"
tui send-keys -t t Down Down Enter
tui_wait_for "2  TOWN                2  CITY"
tui send-keys -t t C-j              # Ctrl-Enter (its fallback): convert
tui_wait_for "Source File:"
# A new pass: the label is cleared, the source name stays.
deadline=$((SECONDS + TUI_TIMEOUT))
until ! tui_screen | grep -q "PEOPLE.DAT"; do
  ((SECONDS < deadline)) || { echo "FAIL: names not cleared"; tui_screen; exit 1; }
  sleep 0.05
done
tui_expect_all "NEW.TAL"
expect_cursor 5 29
"$TVDUMP" --verify PEOPLE.DAT >/dev/null || { echo "FAIL: tvdump --verify"; "$TVDUMP" --verify PEOPLE.DAT; exit 1; }
dump=$("$TVDUMP" PEOPLE.DAT)
for value in London Arlington Grace; do
  grep -q "$value" <<<"$dump" || { echo "FAIL: $value missing from the new file"; echo "$dump"; exit 1; }
done
grep -q "CITY" <<<"$dump" && { echo "FAIL: the old layout is still in place"; echo "$dump"; exit 1; }

# Second pass: an owner-protected input file; the prompt shows dots only.
# Ctrl-Enter in the Input File field runs steps 3 to 5 and the final stage.
tui send-keys -t t C-End "sec" Enter "secfile" Enter
tui_wait_for "SEC.DAT"
expect_cursor 7 29
tui send-keys -t t C-j
tui_wait_for "Owner ID required for SEC.DAT"
tui send-keys -t t "alpha"
tui_wait_for "Owner ID: ....."
if tui_screen | grep -qF "alpha"; then echo "FAIL: the owner ID shows in clear"; exit 1; fi
tui send-keys -t t Enter
deadline=$((SECONDS + TUI_TIMEOUT))
until ! tui_screen | grep -q "SEC.DAT"; do
  ((SECONDS < deadline)) || { echo "FAIL: second pass did not finish"; tui_screen; exit 1; }
  sleep 0.05
done
tui send-keys -t t C-q
tui_wait_for "EXIT=0"
tui_check_terminal_usable
TVOR_OWNER_ID=beta "$TVDUMP" --verify SEC.DAT >/dev/null || { echo "FAIL: SEC.DAT under its new owner ID"; exit 1; }
echo "interactive session: ok"
tui kill-server
sleep 0.3
