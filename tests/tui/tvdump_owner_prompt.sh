#!/usr/bin/env bash
# tvdump asks for a missing owner ID on the terminal without echoing it, and
# the file then opens.
set -u
command -v tmux >/dev/null || { echo "tmux missing"; exit 1; }
session="tvdump-owner-$$"
out=$(mktemp)
trap 'tmux kill-session -t "$session" 2>/dev/null; rm -f "$out"' EXIT
tmux new-session -d -s "$session" -x 100 -y 30 \
  "\"$TVDUMP_BIN\" \"$TVOR_FIXTURES/datafile/SECRET.DAT\" > \"$out\" 2>&1; echo EXIT=\$? >> \"$out\"; sleep 30"
screen() { tmux capture-pane -p -t "$session"; }
for _ in $(seq 50); do screen | grep -q "Owner ID for SECRET.DAT:" && break; sleep 0.1; done
screen | grep -q "Owner ID for SECRET.DAT:" || { echo "FAIL: no prompt"; screen; exit 1; }
tmux send-keys -t "$session" "Open Sesame" Enter
for _ in $(seq 100); do grep -q "EXIT=" "$out" && break; sleep 0.1; done
if screen | grep -q "Sesame" || grep -q "Sesame" "$out"; then echo "FAIL: owner ID shown"; exit 1; fi
grep -q "EXIT=0" "$out" || { echo "FAIL: tvdump did not succeed"; cat "$out"; exit 1; }
grep -q "CUS:PRICE" "$out" || { echo "FAIL: records not shown"; exit 1; }
echo "1 passed, 0 failed"
