# The main form after the file selection refused a name, on a real terminal:
# a name not found stays as its full path with the default extension, an
# invalid name as its full path as far as it goes (source, input and output
# fields alike); "Invalid directory" and "Nothing to display" keep the name as
# typed. The owner-ID prompt of OWNER(variable) opens over a message line
# where "Reading source file" no longer blinks.
source "$(dirname "$0")/tui_lib.bash"
cd "$TUI_WORK"
printf "CUSTOMERS FILE,PRE(CUS),NAME('CUST')\n RECORD\nID LONG\n . .\n" > CUST.TAL
printf "SECFILE FILE,PRE(SEC),NAME('SEC')\n OWNER(PASSWORD),ENCRYPT\n RECORD\nID LONG\n . .\n" > SEC.TAL

# field_shows ROW TEXT: the field at ROW (column 29) holds exactly TEXT.
field_shows() {
  local want="$2" deadline=$((SECONDS + TUI_TIMEOUT)) got
  while ((SECONDS < deadline)); do
    # The 36 columns after the field's text (which ends in ":" at column 28).
    got=$(tui_screen | sed -n "${1}p" | sed -E 's/^.*(File|Label) *:(.{36}).*$/\2/; s/ *$//')
    [ "$got" = "$want" ] && return 0
    sleep 0.05
  done
  echo "FAIL: row $1 holds '$got', wanted '$want'"; tui_screen; exit 1
}
# retype ROW NAME MESSAGE: the field (the cursor is on it) cleared and NAME
# typed; MESSAGE is the error the form shows for it.
retype() {
  tui send-keys -t t C-Home "$2" Enter
  tui_wait_for "$3"
}

tui_start
tui_run_tvor
retype 5 "nope" "Input file not found"
field_shows 5 'C:\NOPE.TAL'
retype 5 "toolongname" "Invalid filename"
field_shows 5 'C:\TOOLONGNAME'
retype 5 'nodir\x' "Invalid directory"
field_shows 5 'NODIR\X'
retype 5 '*.xyz' "Nothing to display"
field_shows 5 '*.XYZ'

# The declaration names CUST.DAT, which does not exist.
tui send-keys -t t C-Home "cust" Enter "customers" Enter
field_shows 7 "CUST.DAT"
tui send-keys -t t Enter
tui_wait_for "Input file not found"
field_shows 7 'C:\CUST.DAT'
# An empty Input File creates a new file; the output name is then checked.
tui send-keys -t t C-Home Enter C-Home "toolongname" Enter
tui_wait_for "Invalid filename"
field_shows 8 'C:\TOOLONGNAME'
tui send-keys -t t C-q
tui_wait_for "EXIT=0"

# OWNER(variable): the prompt waits for the user over a quiet message line.
tui send-keys -t t "clear; $TVOR_BIN SEC SECFILE; echo EXIT=\$?" Enter
tui_wait_for "Owner ID required for SEC.DAT"
message_line=$(tui capture-pane -e -p -t t | sed -n 4p)
if grep -qF "Reading source file" <<<"$message_line"; then
  echo "FAIL: the status stays behind the prompt"; tui_screen; exit 1
fi
if grep -qE $'\e\\[([0-9]+;)*5[;m]' <<<"$message_line"; then
  echo "FAIL: something blinks on the message line: $message_line"; exit 1
fi
tui send-keys -t t Escape
deadline=$((SECONDS + TUI_TIMEOUT))
while tui_screen | grep -qF "Owner ID:"; do
  ((SECONDS < deadline)) || { echo "FAIL: the prompt stayed"; tui_screen; exit 1; }
  sleep 0.05
done
tui send-keys -t t C-q
tui_wait_for "EXIT=0"
tui_check_terminal_usable
echo "refused names: ok"
tui kill-server
sleep 0.3
