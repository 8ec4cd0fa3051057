# --progress on a terminal: one line on standard error, redrawn in place while
# records are converted and keys are built, advancing and ending at 100%;
# every phase keeps its finished line and the run ends with exit code 0.
source "$(dirname "$0")/tui_lib.bash"
BUILD=$(dirname "$TVOR_BIN")
source "$TVOR_SOURCE_DIR/bench/restructure_common.inc"
cd "$TUI_WORK"
write_convert_sources
tui_start
: > stream.txt
tui pipe-pane -t t -o "cat >> $TUI_WORK/stream.txt"

# The counts the converting line was redrawn with; the record count doubles
# until the run lasts long enough for a redraw between the first and the last
# (a tenth of a second apart at least).
N=200000
while :; do
  rm -f CV.DAT CV.K0?
  "$BUILD/bench/bench_restructure_data" OLD.TAL CVFILE CV.DAT --synthetic $N
  # A second round must not take the last round's EXIT= for its own.
  tui send-keys -t t "clear" Enter
  for ((w = 0; w < 200; w++)); do [[ "$(tui_screen)" == *"EXIT="* ]] || break; sleep 0.05; done
  : > stream.txt
  tui send-keys -t t "clear; $TVOR_BIN CV CVFILE /V --progress; echo EXIT=\$?" Enter
  # "EXIT=" alone would match the typed command line before it runs.
  tui_wait_for "EXIT=0"
  tui_expect_all "EXIT=0" "tvor: Converting records: $N of $N (100%)" \
    "tvor: Building key file #1: $N of $N (100%)" "tvor: Building key file #3: $N of $N (100%)" "tvor: done in"
  counts=$(tr '\r' '\n' < stream.txt | grep -o "Converting records: [0-9]* of $N" | awk '{print $3}' | uniq | tr '\n' ' ')
  between=$(awk -v n="$N" '{ for (i = 1; i <= NF; i++) if ($i > 0 && $i < n) k++ } END { print k + 0 }' <<<"$counts")
  ((between >= 1)) && break
  ((N < 3200000)) || { echo "FAIL: the converting line never advanced between 0 and $N (drawn:$counts)"; exit 1; }
  N=$((N * 2))
done
first=$(awk '{print $1}' <<<"$counts")
last=$(awk '{print $NF}' <<<"$counts")
[ "$first" == 0 ] && [ "$last" == "$N" ] || { echo "FAIL: the line went $counts"; exit 1; }
sorted=$(tr ' ' '\n' <<<"$counts" | grep . | sort -n | tr '\n' ' ')
[ "$sorted" == "$counts" ] || { echo "FAIL: the count went back: $counts"; exit 1; }
tui pipe-pane -t t
tui_check_terminal_usable
cd /
tui kill-server 2>/dev/null || true
# The pane's shell may still be writing into the folder as the server goes.
for _ in 1 2 3 4 5; do rm -rf "$TUI_WORK" 2>/dev/null && break; sleep 0.2; done
echo "ok   progress over $N records drawn at: $counts"
