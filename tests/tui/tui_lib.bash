# Helpers for terminal tests: one private tmux server per test, an 80x25 pane
# running a plain shell.
set -euo pipefail
command -v tmux >/dev/null || { echo "tmux missing"; exit 1; }
: "${TVOR_BIN:?TVOR_BIN must name the tvor binary}"

TUI_SOCKET="tvor-tui-$$"
TUI_WORK=$(mktemp -d)
tui() { tmux -L "$TUI_SOCKET" "$@"; }
tui_cleanup() { tui kill-server 2>/dev/null || true; rm -rf "$TUI_WORK"; }
trap tui_cleanup EXIT

tui_start() {
  tui -f /dev/null new-session -d -s t -x 80 -y 25 -c "$TUI_WORK" "env -i HOME=$TUI_WORK TERM=xterm-256color PATH=/usr/bin:/bin bash --norc --noprofile"
  tui set-option -g status off
  sleep 0.3
}

tui_screen() { tui capture-pane -t t -p; }

# Waits up to 10 s for a text on the screen.
tui_wait_for() {
  for _ in $(seq 1 100); do
    if tui_screen | grep -qF -- "$1"; then return 0; fi
    sleep 0.1
  done
  echo "FAIL: '$1' never appeared; screen:"; tui_screen
  return 1
}

# The pid of the program running in the pane's shell.
tui_program_pid() { pgrep -P "$(tui display-message -p -t t '#{pane_pid}')" | head -1; }

# The terminal is usable: canonical mode and echo are back, a command runs.
tui_check_terminal_usable() {
  tui send-keys -t t "clear; stty -a | tr ' ' '\n' | grep -E '^-?(icanon|echo|icrnl)$' | tr '\n' ' '; echo; echo us\"able\"" Enter
  tui_wait_for "usable"
  local modes
  modes=$(tui_screen | grep -E 'icanon' | head -1)
  case "$modes" in
    *-icanon*|*-echo\ *|*-icrnl*) echo "FAIL: terminal modes not restored: $modes"; return 1 ;;
  esac
}
