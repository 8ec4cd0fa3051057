# F3 on the mapping screen of a real terminal: the plan of the restructure in
# a window over the lower area, the same text --plan prints for the same
# files (the whole list printed with Ctrl-L, compared word for word), its
# counts and examples on the screen; after an entry is changed with the pick
# list the plan counts the changed mapping; Esc and F3 give the screen back
# byte for byte, colours included; F1 there names F3. Nothing is written.
source "$(dirname "$0")/tui_lib.bash"
GEN=$(dirname "$TVOR_BIN")/bench/bench_restructure_data
cd "$TUI_WORK"
# Every kind of change: text cut, LONG to SHORT overflow, REAL to LONG,
# unreadable text to a number, an unreadable date, a dropped field with
# values, memos cut, duplicates under a KEY without DUP.
cat > OLD.TAL <<'TAL'
PLANFILE FILE,PRE(OLD),NAME('PLAN')
NOTES    MEMO(40)
         RECORD
CODE       LONG
NAME       STRING(10)
BIG        LONG
AMOUNT     REAL
QTY        STRING(6)
BORN       STRING(@D1)
GONE       LONG
SAME       LONG
         . .
TAL
cat > PLAN.TAL <<'TAL'
PLANFILE FILE,PRE(NEW),NAME('PLAN')
NOTES    MEMO(10)
BYCODE   KEY(NEW:CODE)
         RECORD
CODE       LONG
NAME       STRING(4)
BIG        SHORT
AMOUNT     LONG
QTY        LONG
BORN       LONG
SAME       LONG
ADDED      STRING(5)
         . .
TAL
"$GEN" OLD.TAL PLANFILE PLAN.DAT >/dev/null <<'REC'
CODE=1|NAME=Abe|BIG=5|AMOUNT=2.0|QTY=12|BORN=12/25/89|GONE=0|SAME=1|MEMO=short
CODE=2|NAME=Johnson|BIG=70000|AMOUNT=2.5|QTY=ABC|BORN=XX/YY/ZZ|GONE=9|SAME=2|MEMO=this memo is longer than ten
@DELETED
CODE=2|NAME=Lee|BIG=-40000|AMOUNT=3.0|QTY=7.5|BORN=01/02/90|GONE=0|SAME=3
CODE=5|NAME=Brownstone|BIG=100|AMOUNT=-1.25|QTY=40|GONE=4|SAME=4|MEMO=0123456789ABC
CODE=2|NAME=Ray|BIG=0|AMOUNT=10000000000|QTY=0|SAME=6
REC
folder() { find . -maxdepth 1 -type f \( -name 'PLAN.*' -o -name '*.TAL' \) -exec sha256sum {} + | sort; }
files_before=$(folder)
"$TVOR_BIN" PLAN PLANFILE --plan > batch_plan.txt && { echo "FAIL: the plan finds no change"; exit 1; }
grep -q "^Verdict: values would change" batch_plan.txt || { echo "FAIL: batch plan"; cat batch_plan.txt; exit 1; }

# The words of a plan, one per line, without its title and with the free
# space (which moves between two readings) left out.
words() {
  tail -n +"$1" | tr -s ' \r\n\f' '    ' | sed 's/, [0-9]* bytes free/, FREE bytes free/' | tr ' ' '\n' | sed '/^$/d'
}

# Down, one line at a time, until the text is in the window.
scroll_to() {
  local n
  for ((n = 0; n < 80; n++)); do
    [[ "$(tui_screen)" == *"$1"* ]] && return 0
    tui send-keys -t t Down
    sleep 0.05
  done
  tui_wait_for "$1"
}

tui_start
tui send-keys -t t "clear; TVOR_PRINTER=$TUI_WORK/printed.txt $TVOR_BIN; echo EXIT=\$?" Enter
tui_wait_for "The TALVORA Voren"
tui send-keys -t t "plan" Enter "planfile" Enter
tui_wait_for "PLAN.DAT"
tui send-keys -t t Enter Enter
tui_wait_for "Press Ctrl-Enter to Convert"
tui_wait_for "Records and memos will be converted"
before=$(tui capture-pane -e -p -t t)

tui send-keys -t t F3
tui_wait_for "Plan of the restructure (nothing has been written)"
tui_expect_all "Input file : C:\\PLAN.DAT" "Records    : 5 (1 deleted record apart)"
tui send-keys -t t C-l
deadline=$((SECONDS + TUI_TIMEOUT))
until [ -s printed.txt ] && grep -q $'\f' printed.txt; do
  ((SECONDS < deadline)) || { echo "FAIL: Ctrl-L printed nothing"; exit 1; }
  sleep 0.05
done
diff <(words 2 < batch_plan.txt) <(words 1 < printed.txt) >/dev/null ||
  { echo "FAIL: the window's plan is not --plan's"; diff <(words 2 < batch_plan.txt) <(words 1 < printed.txt); exit 1; }
# On the screen as well: a field's count and example, the dropped field.
scroll_to '"Johnson" -> "John"'
tui_expect_all "NAME             from NAME              STRING(10) to STRING(4)" "2 records change"
scroll_to "2 records hold a value that would be dropped"
scroll_to "duplicate key value would be reported"
tui_expect_all "Verdict: values would change (5 fields, 1 dropped field, 2 memos); 1"
tui send-keys -t t Escape
wait_for_exact_screen "$before"

# ADDED (entry 8) fed from NAME through the pick list: the plan counts it.
tui send-keys -t t End Enter
tui_wait_for "(New Field)"
tui send-keys -t t Down Down Enter
tui_wait_for "8  ADDED               2  NAME"
tui_wait_for "Records and memos will be converted"
before=$(tui capture-pane -e -p -t t)
tui send-keys -t t F3
tui_wait_for "Plan of the restructure (nothing has been written)"
scroll_to '"Brownstone" -> "Brown"'
tui_expect_all "ADDED            from NAME              STRING(10) to STRING(5)" '"Johnson" -> "Johns"'
scroll_to "duplicate key value would be reported"
tui_expect_all "Verdict: values would change (6 fields, 1 dropped field, 2 memos); 1"
tui send-keys -t t F3
wait_for_exact_screen "$before"
# F1 on the mapping screen names its keys, F3 among them.
tui send-keys -t t F1
tui_wait_for "F3 shows the plan, what converting would"
tui_expect_all "Up, Down, PgUp, PgDn, Home, End move; Enter" "Ctrl-Enter converts; Esc goes back"
tui send-keys -t t Escape
wait_for_exact_screen "$before"

tui send-keys -t t C-q
tui_wait_for "EXIT=0"
tui_check_terminal_usable
[ "$(folder)" = "$files_before" ] || { echo "FAIL: the plan wrote to the files"; exit 1; }
echo "plan window: ok"
tui kill-server
sleep 0.3
