# The file list on a real terminal: from an empty field it opens beside the
# field with the directories first, walks into a directory, and a file chosen
# with the arrow keys and Enter comes back as its full path.
source "$(dirname "$0")/tui_lib.bash"
: "${TVOR_WIDGET_HARNESS:?TVOR_WIDGET_HARNESS must name the widget test program}"
mkdir -p "$TUI_WORK/Proj/Sub"
touch "$TUI_WORK/Proj/cust.tal" "$TUI_WORK/Proj/main.tal" "$TUI_WORK/Proj/notes.txt" "$TUI_WORK/Proj/Sub/deep.tal"
tui_start
tui send-keys -t t "clear; cd Proj; $TVOR_WIDGET_HARNESS; echo EXIT=\$?" Enter
tui_wait_for "Widget harness"
tui send-keys -t t Enter Enter  # past the name field, then the empty file field
tui_wait_for "╡*.TAL╞"
tui_expect_all "C:\\ " "SUB\\" "CUST.TAL" "MAIN.TAL"
if grep -q "NOTES" <<<"$(tui_screen)"; then echo "FAIL: a .TXT file is listed"; tui_screen; exit 1; fi
tui send-keys -t t Enter  # into SUB (the only directory at the root of C:)
tui_wait_for "DEEP.TAL"
tui_expect_all "C:\\SUB\\" "..\\"
tui send-keys -t t Up Enter  # back up through ".."
tui_wait_for "MAIN.TAL"
tui send-keys -t t Down Down Enter
tui_wait_for "RESULT 1 [C:\\MAIN.TAL"
tui_expect_all "File:            C:\\MAIN.TAL  "
if grep -q "╡" <<<"$(tui_screen)"; then echo "FAIL: the list window is still there"; tui_screen; exit 1; fi
tui send-keys -t t C-q
tui_wait_for "EXIT=0"
echo "widget file list: ok"
