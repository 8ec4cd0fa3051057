# Helpers for terminal tests: one private tmux server per test (extended keys
# on, no configuration file), a pane of 80x25 unless asked otherwise, running
# a plain shell. Every wait polls the pane with a time-out (TUI_TIMEOUT
# seconds, default 30): no fixed sleeps.
set -euo pipefail
command -v tmux >/dev/null || { echo "tmux missing"; exit 1; }
: "${TVOR_BIN:?TVOR_BIN must name the tvor binary}"

TUI_SOCKET="tvor-tui-$$"
TUI_WORK=$(mktemp -d)
TUI_TIMEOUT=${TUI_TIMEOUT:-30}
tui() { tmux -L "$TUI_SOCKET" "$@"; }
# The pane's shell may still write its history into the work folder while the
# server goes down, so a removal that meets a new file is tried again.
tui_cleanup() {
  tui kill-server 2>/dev/null || true
  rm -rf "$TUI_WORK" 2>/dev/null || { sleep 0.5; rm -rf "$TUI_WORK"; }
}
trap tui_cleanup EXIT

# tui_start [columns rows]: the pane has exactly that size and its shell is ready.
tui_start() {
  local columns=${1:-80} rows=${2:-25}
  tui -f /dev/null new-session -d -s t -x "$columns" -y "$rows" -c "$TUI_WORK" \
    "env -i HOME=$TUI_WORK TERM=xterm-256color PATH=/usr/bin:/bin PS1='ready\$ ' bash --norc --noprofile" \
    \; set-option -s extended-keys on \; set-option -g status off \; set-option -g window-size manual \
    \; resize-window -t t -x "$columns" -y "$rows"
  tui_wait_for "ready\$"
  local size
  size=$(tui display-message -p -t t '#{pane_width}x#{pane_height}')
  [ "$size" = "${columns}x${rows}" ] || { echo "FAIL: pane is $size, wanted ${columns}x${rows}"; exit 1; }
}

tui_screen() { tui capture-pane -t t -p; }

# Waits for a text on the screen.
tui_wait_for() {
  local deadline=$((SECONDS + TUI_TIMEOUT))
  while ((SECONDS < deadline)); do
    # Captured first: with pipefail, grep -q leaving early could fail the capture.
    [[ "$(tui_screen)" == *"$1"* ]] && return 0
    sleep 0.05
  done
  echo "FAIL: '$1' never appeared; screen:"; tui_screen
  exit 1
}

# Waits until the screen, colours included, is exactly the one given (from
# capture-pane -e): what a closed window must give back.
wait_for_exact_screen() {
  local deadline=$((SECONDS + TUI_TIMEOUT))
  while ((SECONDS < deadline)); do
    [ "$(tui capture-pane -e -p -t t)" = "$1" ] && return 0
    sleep 0.05
  done
  echo "FAIL: the screen was not given back; before:"; echo "$1"; echo "after:"; tui_screen
  exit 1
}

# Fails unless every text given is on the screen.
tui_expect_all() {
  local screen text
  screen=$(tui_screen)
  for text in "$@"; do
    grep -qF -- "$text" <<<"$screen" || { echo "FAIL: '$text' missing; screen:"; echo "$screen"; exit 1; }
  done
}

# The pid of the program running in the pane's shell (waits for it to start).
tui_program_pid() {
  local deadline=$((SECONDS + TUI_TIMEOUT)) pid=""
  while ((SECONDS < deadline)); do
    pid=$(pgrep -P "$(tui display-message -p -t t '#{pane_pid}')" | head -1 || true)
    [ -n "$pid" ] && { echo "$pid"; return 0; }
    sleep 0.05
  done
  echo "FAIL: no program started in the pane" >&2
  exit 1
}

# Starts tvor without arguments in the pane and waits for its main window.
tui_run_tvor() {
  tui send-keys -t t "clear; $TVOR_BIN; echo EXIT=\$?" Enter
  tui_wait_for "The TALVORA Voren"
}

# The terminal is usable: canonical mode and echo are back, a command runs.
tui_check_terminal_usable() {
  tui send-keys -t t "clear; stty -a | tr ' ' '\n' | grep -E '^-?(icanon|echo|icrnl)$' | tr '\n' ' '; echo; echo us\"able\"" Enter
  tui_wait_for "usable"
  local modes
  modes=$(grep -E 'icanon' <<<"$(tui_screen)" | head -1 || true)
  case "$modes" in
    "") echo "FAIL: terminal modes not read; screen:"; tui_screen; exit 1 ;;
    *-icanon*|*-echo\ *|*-icrnl*) echo "FAIL: terminal modes not restored: $modes"; exit 1 ;;
  esac
}
