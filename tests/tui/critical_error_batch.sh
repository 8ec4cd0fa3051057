# The critical-error dialog in a silent batch on a real terminal: the output
# folder read-only (the fault hook, while a marker file exists), the dialog
# shows anyway; made writable and answered with Retry, the run finishes with
# exit code 0 and the terminal shows exactly what it showed before the run,
# the dialog gone. Answered with Abort, the run ends with 255 and one line
# saying what ended it.
source "$(dirname "$0")/tui_lib.bash"
cd "$TUI_WORK"
cp "$TVOR_SOURCE_DIR"/examples/CUST.* .
marker="$TUI_WORK/read-only"

tui_start
tui send-keys -t t "clear; echo first line; echo second \$((1 + 1))" Enter
# The output and the prompt after it: keys sent earlier would be echoed
# while clear runs and could land between its lines.
tui_wait_for "second 2
ready\$"
touch "$marker"
tui send-keys -t t "TVOR_FAULT_READ_ONLY=$marker $TVOR_BIN CUST CUSTOMERS /V; echo EXIT=\$?" Enter
tui_wait_for "Write to write protected disk"
tui_expect_all "Error on disk C: during write" "(R)etry" "(A)bort"
rm "$marker"
tui send-keys -t t r
tui_wait_for "EXIT=0"
# The pane as the shell left it before the run, the run's own lines after.
screen=$(tui capture-pane -p -J -t t | sed "s/ *$//")
expected="first line
second 2
ready\$ TVOR_FAULT_READ_ONLY=$marker $TVOR_BIN CUST CUSTOMERS /V; echo EXIT=\$?"
[ "${screen:0:${#expected}}" = "$expected" ] ||
  { echo "FAIL: the terminal is not as before the run:"; echo "$screen"; exit 1; }
grep -qF "EXIT=0" <<<"${screen:${#expected}}" || { echo "FAIL: no EXIT=0 after the command"; exit 1; }
for text in "Error on disk" "Action:" "(R)etry" "╔"; do
  if grep -qF "$text" <<<"$screen"; then echo "FAIL: '$text' left on the screen"; echo "$screen"; exit 1; fi
done
tui_check_terminal_usable

touch "$marker"
tui send-keys -t t "clear; TVOR_FAULT_READ_ONLY=$marker $TVOR_BIN CUST CUSTOMERS /V; echo EXIT=\$?" Enter
tui_wait_for "Write to write protected disk"
tui send-keys -t t a
tui_wait_for "EXIT=255"
tui_expect_all "tvor: aborted: Error on disk C: during write (Write to write protected disk)"
tui_check_terminal_usable
echo "critical error in silent batch: ok"
tui kill-server
sleep 0.3
