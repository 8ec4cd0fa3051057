# A data file family held by another process on a real terminal: the
# automatic run shows "C:\CUST.DAT is in use by another tvor run" on the
# message line and hands over to the form with the cursor on the Input File
# field, nothing written. Once the holder is gone, Enter there opens the
# input, and from then on the interactive pass holds the family itself: a
# batch run refuses (exit 4) until the pass has converted the file.
source "$(dirname "$0")/tui_lib.bash"
TVDUMP=${TVDUMP_BIN:-$(dirname "$TVOR_BIN")/tvdump}
cd "$TUI_WORK"
cp "$TVOR_SOURCE_DIR"/examples/CUST.TAL "$TVOR_SOURCE_DIR"/examples/CUST.DAT \
  "$TVOR_SOURCE_DIR"/examples/CUST.MEM "$TVOR_SOURCE_DIR"/examples/CUST.K0? .
chmod u+w ./*
snapshot() { sha256sum CUST.* | sort; }
before=$(snapshot)
HOLDER_DIR=$(mktemp -d)
holder=
trap '[ -n "$holder" ] && kill -9 "$holder" 2>/dev/null; rm -rf "$HOLDER_DIR"; tui_cleanup' EXIT
( exec 9<CUST.DAT; flock -x -n 9 || exit 1; : >"$HOLDER_DIR/held"; exec sleep 300 ) &
holder=$!
deadline=$((SECONDS + TUI_TIMEOUT))
until [ -e "$HOLDER_DIR/held" ]; do
  ((SECONDS < deadline)) && kill -0 "$holder" 2>/dev/null || { echo "FAIL: no holder"; exit 1; }
  sleep 0.05
done
cursor() { tui display-message -p -t t '#{cursor_y},#{cursor_x}'; }
expect_cursor() {  # row column, 1-based
  local want="$(($1 - 1)),$(($2 - 1))" deadline=$((SECONDS + TUI_TIMEOUT))
  while ((SECONDS < deadline)); do [ "$(cursor)" = "$want" ] && return 0; sleep 0.05; done
  echo "FAIL: cursor at $(cursor), wanted $want (0-based)"; tui_screen; exit 1
}

tui_start
tui send-keys -t t "clear; $TVOR_BIN CUST CUSTOMERS; echo EXIT=\$?" Enter
tui_wait_for 'C:\CUST.DAT is in use by another tvor run'
expect_cursor 7 29
[ "$(snapshot)" = "$before" ] || { echo "FAIL: files changed beside the holder"; exit 1; }
kill -9 "$holder"; wait "$holder" 2>/dev/null || true; holder=

tui send-keys -t t Enter            # step 3 on the Input File field
expect_cursor 8 29
set +e
"$TVOR_BIN" CUST CUSTOMERS /V </dev/null >/dev/null 2>"$HOLDER_DIR/err.txt"
rc=$?
set -e
[ "$rc" = 4 ] || { echo "FAIL: a batch run beside the interactive pass ended $rc"; exit 1; }
grep -qxF 'tvor: C:\CUST.DAT is in use by another tvor run' "$HOLDER_DIR/err.txt" ||
  { echo "FAIL: message"; cat "$HOLDER_DIR/err.txt"; exit 1; }
[ "$(snapshot)" = "$before" ] || { echo "FAIL: the batch run wrote"; exit 1; }

tui send-keys -t t C-j              # Ctrl-Enter: steps 4 and 5 and the final stage
deadline=$((SECONDS + TUI_TIMEOUT))
until [ -s CUST.K03 ] && ! tui_screen | grep -q "CUST.DAT"; do
  ((SECONDS < deadline)) || { echo "FAIL: the pass did not finish"; tui_screen; exit 1; }
  sleep 0.05
done
tui send-keys -t t C-q
tui_wait_for "EXIT=0"
tui_check_terminal_usable
"$TVDUMP" --verify CUST.DAT >/dev/null || { echo "FAIL: tvdump --verify"; exit 1; }
echo "family in use: ok"
tui kill-server
sleep 0.3
